#include "services/supabase/KeychainSecretStore.h"

#include "services/supabase/KeychainErrors.h"

#include "core/errors/Errors.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>
#include <qt6keychain/keychain.h>

#include <functional>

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
//! first call to it. Blocking calls: asked on a worker thread, never the user-interface one
//! (connecting to the bus and asking it may take a while on a busy desktop).
bool keystoreOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const auto ask = [&bus](const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), method);
        call.setArguments(arguments);
        return bus.call(call);
    };
    static const QStringList kServices{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                       QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    for (const QString& service : kServices) {
        const QDBusReply<bool> owned = ask(QStringLiteral("NameHasOwner"), {service});
        if (owned.isValid() && owned.value())
            return true;
    }
    const QDBusReply<QStringList> activatable = ask(QStringLiteral("ListActivatableNames"), {});
    if (!activatable.isValid())
        return false;
    for (const QString& service : kServices)
        if (activatable.value().contains(service))
            return true;
    return false;
}

//! Hands \a fail the job's failure as an exception. QtKeychain reports a missing Secret
//! Service on several roads, often only as "Unknown error"; the bus tells whether any
//! keystore is there to answer at all. The bus is asked on a worker thread; \a fail runs on
//! the thread of the application object, which is where the job answered.
void failKeystoreJob(QKeychain::Job* job, std::function<void(std::exception_ptr)> fail)
{
    const QKeychain::Error error = job->error();
    const QString text = job->errorString();
    if (error == QKeychain::NoBackendAvailable) {
        fail(keystoreJobFailure(error, text, false));
        return;
    }
    QThreadPool::globalInstance()->start([error, text, fail = std::move(fail)]() mutable {
        const bool onBus = keystoreOnSessionBus();
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [error, text, onBus, fail = std::move(fail)] {
                fail(keystoreJobFailure(error, text, onBus));
            }, Qt::QueuedConnection);
    });
}

template<typename T>
std::function<void(std::exception_ptr)> keystoreFailureTo(Completer<T> completer)
{
    return [completer](std::exception_ptr error) mutable { completer.completeError(std::move(error)); };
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
            failKeystoreJob(read, keystoreFailureTo(completer));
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
            failKeystoreJob(finished, keystoreFailureTo(completer));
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
            failKeystoreJob(finished, keystoreFailureTo(completer));
        else
            completer.complete();
    });
    job->start();
    return completer.future();
}

} // namespace pellum::supabase
