#include "services/supabase/FallbackSecretStore.h"

#include "core/async/SequentialLock.h"
#include "core/logging/LogCategories.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>

#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellum::supabase {

namespace {

using Secrets = std::map<std::string, std::string>;

RecoverableError fileError(const char* what, int error)
{
    return RecoverableError(std::string("Secret file: ") + what + ": " + std::strerror(error));
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

//! Opened without following a link; a file that someone made readable to others is
//! narrowed again before it is read.
Secrets loadSecrets(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        throw fileError("cannot open", errno);
    }
    QByteArray bytes;
    struct stat info = {};
    int failure = 0;
    if (::fstat(fd, &info) != 0)
        failure = errno;
    else if (!S_ISREG(info.st_mode))
        failure = EINVAL;
    else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        failure = errno;
    char buffer[4096];
    while (failure == 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failure = errno;
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    if (failure != 0)
        throw fileError("cannot read", failure);

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) {
        // What cannot be read is no secret of anyone's any more: the next sign-in writes anew.
        qCWarning(lcSecrets).noquote() << "SECRET STORE: the secret file is unreadable and is ignored:" << path;
        return {};
    }
    Secrets secrets;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString())
            secrets[it.key().toStdString()] = it.value().toString().toStdString();
    return secrets;
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void deleteSecrets(const QString& path)
{
    if (::unlink(native(path).constData()) != 0) {
        if (errno == ENOENT)
            return;
        throw fileError("cannot delete", errno);
    }
    syncFolder(QFileInfo(path).absolutePath());
}

//! Written whole beside the file, flushed to disk and renamed over it, so a crash leaves
//! the old secrets or the new ones, never a part. An empty set deletes the file.
void storeSecrets(const QString& path, const Secrets& secrets)
{
    if (secrets.empty()) {
        deleteSecrets(path);
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw fileError("cannot create its folder", errno);
    if (::chmod(native(folder).constData(), S_IRWXU) != 0)
        throw fileError("cannot protect its folder", errno);

    QJsonObject object;
    for (const auto& [key, value] : secrets)
        object.insert(QString::fromStdString(key), QString::fromStdString(value));
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);

    QByteArray temporary = native(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // made with mode 0600
    if (fd < 0)
        throw fileError("cannot create", errno);
    int failure = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
    for (qsizetype done = 0; failure == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR)
            failure = errno;
        else if (n > 0)
            done += n;
    }
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(temporary.constData(), native(path).constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temporary.constData());
        throw fileError("cannot write", failure);
    }
    syncFolder(folder);
}

struct Call
{
    enum Kind { read, write, remove };
    Kind kind;
    std::string key;
    std::string value;
};

Future<std::optional<std::string>> onKeystore(SecretStore& keystore, Call call)
{
    switch (call.kind) {
    case Call::read: {
        Future<std::optional<std::string>> value = keystore.read(call.key);
        co_return co_await value;
    }
    case Call::write: {
        Future<void> written = keystore.write(call.key, call.value);
        co_await written;
        break;
    }
    case Call::remove: {
        Future<void> removed = keystore.remove(call.key);
        co_await removed;
        break;
    }
    }
    co_return std::nullopt;
}

std::optional<std::string> onFile(const QString& path, const Call& call)
{
    Secrets secrets = loadSecrets(path);
    switch (call.kind) {
    case Call::read: {
        const auto it = secrets.find(call.key);
        return it == secrets.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    case Call::write:
        secrets[call.key] = call.value;
        storeSecrets(path, secrets);
        break;
    case Call::remove:
        if (secrets.erase(call.key) > 0)
            storeSecrets(path, secrets);
        break;
    }
    return std::nullopt;
}

} // namespace

struct FallbackSecretStore::Private
{
    enum class Where { unknown, keystore, file };

    Future<std::optional<std::string>> perform(Call call);
    //! Copies what the file holds into the keystore; the number of secrets copied.
    Future<std::size_t> moveFileToKeystore();
    void settleInKeystore(std::size_t moved);
    //! \a reason is what the keystore that answered said; empty when none answered.
    void settleInFile(const std::string& reason);

    std::shared_ptr<SecretStore> keystore;
    QString file;
    Where where = Where::unknown;
    bool warned = false;
    async::SequentialLock<std::optional<std::string>> lock;
};

Future<std::optional<std::string>> FallbackSecretStore::Private::perform(Call call)
{
    std::string reason;
    try {
        std::size_t moved = 0;
        if (where != Where::keystore) {
            Future<std::size_t> moving = moveFileToKeystore();
            moved = co_await moving;
        }
        Future<std::optional<std::string>> answer = onKeystore(*keystore, call);
        std::optional<std::string> result = co_await answer;
        settleInKeystore(moved);
        co_return result;
    } catch (const KeystoreCannotStore& e) {
        // Served by the file below, as when there is no keystore at all.
        reason = e.what();
    } catch (const KeystoreUnavailable&) {
        // Served by the file below; every other failure is this call's own.
    }
    settleInFile(reason);
    co_return onFile(file, call);
}

Future<std::size_t> FallbackSecretStore::Private::moveFileToKeystore()
{
    const Secrets secrets = loadSecrets(file);
    for (const auto& [key, value] : secrets) {
        Future<void> written = keystore->write(key, value);
        co_await written;
    }
    co_return secrets.size();
}

void FallbackSecretStore::Private::settleInKeystore(std::size_t moved)
{
    if (where == Where::keystore)
        return;
    const bool wasFile = where == Where::file || moved > 0;
    where = Where::keystore;
    try {
        deleteSecrets(file);
    } catch (const std::exception& e) {
        qCWarning(lcSecrets).noquote() << "SECRET STORE:" << e.what();
    }
    if (wasFile)
        qCInfo(lcSecrets).noquote() << "SECRET STORE: the system keystore answers; secrets moved there from" << file;
}

void FallbackSecretStore::Private::settleInFile(const std::string& reason)
{
    where = Where::file;
    if (warned)
        return;
    warned = true;
    if (reason.empty())
        qCWarning(lcSecrets).noquote() << "SECRET STORE: no system keystore; secrets are kept in " + file;
    else
        qCWarning(lcSecrets).noquote() << "SECRET STORE: the system keystore cannot store secrets ("
                                              + QString::fromStdString(reason) + "); secrets are kept in " + file;
}

FallbackSecretStore::FallbackSecretStore(std::shared_ptr<SecretStore> keystore, QString file)
    : d(std::make_unique<Private>())
{
    d->keystore = std::move(keystore);
    d->file = std::move(file);
}

FallbackSecretStore::~FallbackSecretStore() = default;

Future<std::optional<std::string>> FallbackSecretStore::read(const std::string& key)
{
    return d->lock.run([p = d.get(), call = Call{Call::read, key, {}}] { return p->perform(call); });
}

Future<void> FallbackSecretStore::write(const std::string& key, const std::string& value)
{
    Future<std::optional<std::string>> done =
        d->lock.run([p = d.get(), call = Call{Call::write, key, value}] { return p->perform(call); });
    co_await done;
}

Future<void> FallbackSecretStore::remove(const std::string& key)
{
    Future<std::optional<std::string>> done =
        d->lock.run([p = d.get(), call = Call{Call::remove, key, {}}] { return p->perform(call); });
    co_await done;
}

std::optional<QString> FallbackSecretStore::fallbackFile() const
{
    return d->where == Private::Where::file ? std::optional<QString>(d->file) : std::nullopt;
}

QString FallbackSecretStore::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/secrets/secrets.json");
}

} // namespace pellum::supabase
