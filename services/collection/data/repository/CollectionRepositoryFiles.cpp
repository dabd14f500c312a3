// The removal of local files of records and collections that left the device.

#include "services/collection/data/repository/CollectionRepository.h"

#include "core/errors/Errors.h"
#include "core/logging/CollectionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>

namespace pellum::collection {

namespace collection_repository_files {

//! One path segment: not empty, not "." or "..", without a separator.
bool isOneSegment(const QString& part)
{
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..")
           && !part.contains(QLatin1Char('/')) && !part.contains(QLatin1Char('\\'));
}

//! \a path without the extension of its last part.
QString withoutExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash + 1 ? path.left(dot) : path;
}

//! The kept files and their thumbnail companions, as bucket-relative paths.
QSet<QString> protectedPaths(const QSet<QString>& keep)
{
    QSet<QString> out;
    for (const QString& path : keep) {
        out.insert(path);
        out.insert(withoutExtension(path) + QStringLiteral("_thumb.jpg"));
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash >= 0 ? path.left(slash + 1) : QString();
        const QString base = withoutExtension(path.mid(slash + 1));
        out.insert(folder + QStringLiteral("thumb_") + base + QStringLiteral(".jpg"));
    }
    return out;
}

//! Files below \a folder, links not followed.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.push_back(it.next());
    return out;
}

} // namespace collection_repository_files

namespace crf = collection_repository_files;

Future<void> CollectionRepository::purgeLocalFiles(std::vector<RemovedRecord> removed)
{
    for (const RemovedRecord& row : removed) {
        try {
            Future<void> purged = purgeRecordFiles(row);
            co_await purged;
        } catch (...) {
            qCWarning(lcCollection).noquote() << logging::text("Could not purge the files of " + row.uid.toStdString()
                                                               + ": " + errorText(std::current_exception()));
        }
    }
}

Future<void> CollectionRepository::purgeRecordFiles(RemovedRecord removed)
{
    const QString prefix = removed.organisation + QLatin1Char('/') + removed.collection + QLatin1Char('/') + removed.uid
                           + QLatin1Char('/');
    Future<QSet<QString>> referenced = local().records().referencedFilePaths(removed.organisation, prefix);
    const QSet<QString> keep = co_await referenced;
    Future<void> cancelled = m_collaborators.files->cancelUploadsUnder(prefix, keep);
    co_await cancelled;
    if (!crf::isOneSegment(removed.organisation) || !crf::isOneSegment(removed.collection)
        || !crf::isOneSegment(removed.uid))
        co_return;
    const QDir bucket(m_collaborators.files->bucketFolder());
    const QString folder = bucket.filePath(prefix.chopped(1));
    if (!QFileInfo(folder).isDir())
        co_return;
    const QSet<QString> kept = crf::protectedPaths(keep);
    for (const QString& file : crf::filesBelow(folder)) {
        const QString relative = QDir::fromNativeSeparators(bucket.relativeFilePath(file));
        if (!kept.contains(relative) && !QFile::remove(file))
            throw RecoverableError("Could not delete " + file.toStdString());
    }
    if (crf::filesBelow(folder).isEmpty())
        QDir(folder).removeRecursively();
}

Future<void> CollectionRepository::purgeCollectionFiles(Collection collection)
{
    try {
        const QString prefix = collection.organisation() + QLatin1Char('/') + collection.uid() + QLatin1Char('/');
        Future<void> cancelled = m_collaborators.files->cancelUploadsUnder(prefix, {});
        co_await cancelled;
        if (!crf::isOneSegment(collection.organisation()) || !crf::isOneSegment(collection.uid()))
            co_return;
        const QString folder = QDir(m_collaborators.files->bucketFolder()).filePath(prefix.chopped(1));
        if (QFileInfo(folder).isDir() && !QDir(folder).removeRecursively())
            throw RecoverableError("Could not delete " + folder.toStdString());
    } catch (...) {
        qCWarning(lcCollection).noquote() << logging::text("Could not purge the files of collection "
                                                           + collection.uid().toStdString() + ": " + errorText(std::current_exception()));
    }
}

} // namespace pellum::collection
