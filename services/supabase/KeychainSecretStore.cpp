#include "services/supabase/KeychainSecretStore.h"

#include "core/errors/Errors.h"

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

std::string jobError(QKeychain::Job* job)
{
    return "Keystore: " + job->errorString().toStdString();
}

} // namespace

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
            completer.completeError(RecoverableError(jobError(read)));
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
            completer.completeError(RecoverableError(jobError(finished)));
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
            completer.completeError(RecoverableError(jobError(finished)));
        else
            completer.complete();
    });
    job->start();
    return completer.future();
}

} // namespace pellum::supabase
