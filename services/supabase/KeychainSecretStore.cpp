#include "services/supabase/KeychainSecretStore.h"

#include "services/supabase/KeychainErrors.h"

#include "core/errors/Errors.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusReply>
#include <qt6keychain/keychain.h>

namespace pellum::supabase {

namespace {

template<typename JobT>
JobT* makeJob(const QString& service, const std::string& key)
{
    auto* job = new JobT(service);
    job->setAutoDelete(true);
    job->setKey(QString::fromStdString(key));
    return job;
}

//! Whether a keystore service is running on the session bus, or would be started on the
//! first call to it.
bool keystoreOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names)
        return false;
    static const QStringList kServices{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                       QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    for (const QString& service : kServices)
        if (names->isServiceRegistered(service))
            return true;
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    if (!activatable.isValid())
        return false;
    for (const QString& service : kServices)
        if (activatable.value().contains(service))
            return true;
    return false;
}

//! The job's failure as an exception. QtKeychain reports a missing Secret Service on
//! several roads, often only as "Unknown error"; the bus tells whether any keystore is
//! there to answer at all.
std::exception_ptr jobError(QKeychain::Job* job)
{
    const bool onBus = job->error() != QKeychain::NoBackendAvailable && keystoreOnSessionBus();
    return keystoreJobFailure(job->error(), job->errorString(), onBus);
}

} // namespace

std::exception_ptr keystoreJobFailure(QKeychain::Error error, const QString& text, bool keystoreOnBus)
{
    const std::string message = "Keystore: " + text.toStdString();
    if (error == QKeychain::NoBackendAvailable || !keystoreOnBus)
        return std::make_exception_ptr(KeystoreUnavailable(message));
    // The user's own no is this call's answer; a file would go around it.
    if (error == QKeychain::AccessDeniedByUser)
        return std::make_exception_ptr(RecoverableError(message));
    // A write to a missing collection comes back as "not found", a locked one as "denied".
    return std::make_exception_ptr(KeystoreCannotStore(message));
}

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

Future<std::optional<std::string>> KeychainSecretStore::read(const std::string& key)
{
    Completer<std::optional<std::string>> completer;
    auto* job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    QObject::connect(job, &QKeychain::Job::finished, [completer](QKeychain::Job* finished) mutable {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        if (read->error() == QKeychain::EntryNotFound)
            completer.complete(std::optional<std::string>());
        else if (read->error() != QKeychain::NoError)
            completer.completeError(jobError(read));
        else
            completer.complete(std::optional<std::string>(read->textData().toStdString()));
    });
    job->start();
    return completer.future();
}

Future<void> KeychainSecretStore::write(const std::string& key, const std::string& value)
{
    Completer<void> completer;
    auto* job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(QString::fromStdString(value));
    QObject::connect(job, &QKeychain::Job::finished, [completer](QKeychain::Job* finished) mutable {
        if (finished->error() != QKeychain::NoError)
            completer.completeError(jobError(finished));
        else
            completer.complete();
    });
    job->start();
    return completer.future();
}

Future<void> KeychainSecretStore::remove(const std::string& key)
{
    Completer<void> completer;
    auto* job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    QObject::connect(job, &QKeychain::Job::finished, [completer](QKeychain::Job* finished) mutable {
        if (finished->error() != QKeychain::NoError && finished->error() != QKeychain::EntryNotFound)
            completer.completeError(jobError(finished));
        else
            completer.complete();
    });
    job->start();
    return completer.future();
}

} // namespace pellum::supabase
