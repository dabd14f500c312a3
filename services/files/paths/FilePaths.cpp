/*
 * Resolves the two file roots, makes their folders and clears user data from them. Start-up, or a
 * later change of directories, runs resolveRoots(), and the root getters throw until it has stored
 * a value. The temp and storage locations hold only a callback to those getters, so they can be
 * made early and follow a change of roots. Deletion starts the object if needed, gathers plain
 * paths, and hands them to a worker.
 */
#include "services/files/paths/FilePaths.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace pellum::files {

namespace {

void makeFolder(const QString& path)
{
    // mkpath also succeeds when the folder is already there, so this can run at each start.
    if (!QDir().mkpath(path))
        throw RecoverableError("FILE PATHS: cannot make the folder " + path.toStdString());
}

//! Makes \a path a folder that only this user can enter. A link or a folder of another
//! user in its place is refused rather than used.
void makePrivateFolder(const QString& path)
{
    makeFolder(path);
    struct stat info{};
    const QByteArray native = QFile::encodeName(path);
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test, where stat
    // would have reported the link's target. The check comes after makeFolder because mkpath
    // accepts whatever folder it finds.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw RecoverableError("FILE PATHS: the temporary folder " + path.toStdString() + " is not this user's own");
    // Only the permission bits are compared: a folder at 0755 is changed to 0700, one already at
    // 0700 is left as it is.
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw RecoverableError("FILE PATHS: cannot make " + path.toStdString() + " private");
}

void removeEntry(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the isSymLink() test is what lets
    // such a link be removed.
    if (!info.exists() && !info.isSymLink())
        return;
    // A link is removed itself, never followed.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace

Future<void> ensureParentDirectory(QString filePath)
{
    const QString parent = QFileInfo(filePath).absolutePath();
    if (!QFileInfo(parent).isDir())
        makeFolder(parent);
    co_return;
}

bool liesInside(const QString& folder, const QString& path)
{
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps siblings out: for "/a/b", "/a/bc" does not match. The folder itself
    // fails the length test, and "/a/b/../c" has already been cleaned to "/a/c".
    return cleaned.size() > root.size() + 1 && cleaned.startsWith(root + QLatin1Char('/'));
}

FilePaths::FilePaths(Directories directories) : Initializer("FilePaths"), m_directories(std::move(directories)) {}

FilePaths::Directories FilePaths::platformDirectories()
{
    return {[] { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tmp"); },
            [] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }};
}

void FilePaths::setDirectories(Directories directories)
{
    m_directories = std::move(directories);
    // Dropped first, so that before start-up a read throws instead of giving an old root. m_temp
    // and m_storage can stay, as they ask for the root at each use.
    m_temporaryRoot.reset();
    m_permanentRoot.reset();
    // Started already: the new roots take effect at once.
    if (isInitialized())
        resolveRoots();
}

Future<void> FilePaths::onInitialize()
{
    resolveRoots();
    co_return;
}

void FilePaths::resolveRoots()
{
    // Each root is stored only once its folder has been made, so a failure here leaves that root
    // without the new value.
    const QString temporary = QDir::cleanPath(m_directories.temporary());
    makePrivateFolder(temporary);
    m_temporaryRoot = temporary;
    const QString permanent = QDir::cleanPath(m_directories.applicationSupport());
    makeFolder(permanent);
    m_permanentRoot = permanent;
}

QString FilePaths::temporaryRoot() const
{
    if (!m_temporaryRoot)
        throw StateError("FilePaths: the temporary root is read before start-up");
    return *m_temporaryRoot;
}

QString FilePaths::permanentRoot() const
{
    if (!m_permanentRoot)
        throw StateError("FilePaths: the permanent root is read before start-up");
    return *m_permanentRoot;
}

TempPaths& FilePaths::temp()
{
    // The callback captures this, and locations derived from it carry copies of the callback, so
    // none of them may be used after this FilePaths is gone.
    if (!m_temp)
        m_temp.emplace([this] { return temporaryRoot(); });
    return *m_temp;
}

StoragePaths& FilePaths::storage()
{
    if (!m_storage)
        m_storage.emplace([this] { return permanentRoot(); });
    return *m_storage;
}

Future<void> FilePaths::deleteUserFiles()
{
    try {
        // The getters below throw without roots, so a sign-out before start-up first resolves
        // them.
        if (!isInitialized()) {
            Future<void> started = initialize();
            co_await started;
        }
        // The "storage" folder is the common parent of the bucket mirrors, so one entry covers
        // every bucket.
        QStringList entries{storage().chat().directory(), storage().filePath({QStringLiteral("storage")}),
                            storage().voiceNotes().directory()};
        // The contents are listed one by one so that the private root itself stays in place for
        // later use. Hidden and system entries are included, since a plain listing would leave
        // them behind.
        const QDir temporary(temporaryRoot());
        for (const QString& name : temporary.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            entries << temporary.filePath(name);
        // Large trees go on a worker so that sign-out never freezes the window.
        Future<void> removed = async::runOnWorker([entries] {
            for (const QString& entry : entries) {
                try {
                    removeEntry(entry);
                } catch (...) {
                    // One entry that cannot go must not keep the others.
                }
            }
        });
        co_await removed;
    } catch (...) {
        // Sign-out goes on whatever happens to the files.
    }
}

} // namespace pellum::files
