/*
 * Moves, tidies and deletes the local files behind queued uploads. The functions keep no state
 * between calls: they work on paths and check them against the roots that `FilePaths` gives.
 * `moveToUploadDir` changes only its own copy of the row, so the caller has to store the returned
 * one.
 */
#include "services/files/data/repository/UploadStaging.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileProcessor.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace pellum::files::staging {

namespace {

// The old target goes first because `QFile::copy` refuses to overwrite. The source is deleted only
// after a complete copy, so a failed copy keeps it. The two paths must name different files, or
// the first step would delete the source.
void copyOver(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw RecoverableError("cannot copy " + from.toStdString() + " to " + to.toStdString());
    if (!QFile::remove(from))
        throw RecoverableError("cannot delete " + from.toStdString());
}

} // namespace

UploadQueue moveToUploadDir(FilePaths& paths, UploadQueue row, const QString& stagedPath)
{
    try {
        const QString target = paths.storage().bucket(row.bucket).file(row.path);
        const QString source = row.localPath;
        // With no source there is nothing to move. A file already in place must not reach
        // `copyOver`, which would delete it.
        if (!QFileInfo(source).isFile() || QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
            return row;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw RecoverableError("cannot make the folder of " + target.toStdString());
        copyOver(source, target);
        // Set only after the copy, so an earlier failure returns the row unchanged. If the
        // thumbnail fails afterwards, the row still names the new place, where the main file now
        // is.
        row.localPath = target;
        row.updatedAt = QDateTime::currentDateTime();
        // Looked up by the staged name but stored under the target's: for the target "a.b.mp4", a
        // jpg thumbnail becomes "a.b_thumb.jpg", since only the last suffix is cut.
        const QString thumbnail = FileProcessor::thumbnailPath(stagedPath);
        if (QFileInfo(thumbnail).isFile()) {
            const QFileInfo placed(target);
            const QString thumbTarget = placed.path() + QLatin1Char('/') + placed.completeBaseName() + QStringLiteral("_thumb.")
                + QFileInfo(thumbnail).suffix();
            copyOver(thumbnail, thumbTarget);
        }
    } catch (...) {
        qCCritical(lcFiles).noquote() << logging::text("Failed to move to upload dir", std::current_exception());
    }
    return row;
}

void cleanupStaging(FilePaths& paths, const QString& stagedPath, const QString& finalPath)
{
    try {
        if (stagedPath == finalPath || liesInside(paths.permanentRoot(), stagedPath))
            return;
        const QFileInfo staged(stagedPath);
        if (staged.exists())
            QFile::remove(stagedPath);
        // The stem may stand anywhere in a leftover's name: "clip7.mp4" has the stem "clip7",
        // which matches "clip7_small.tmp.mp4" but not "clip8.tmp.mp4".
        const QString stem = staged.completeBaseName();
        const QDir folder = staged.dir();
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
            if (name.contains(stem) && name.contains(QLatin1String(".tmp")))
                QFile::remove(folder.filePath(name));
        }
    } catch (...) {
        qCCritical(lcFiles).noquote() << logging::text("Staging cleanup failed: " + errorText(std::current_exception()));
    }
}

void deleteStaged(FilePaths& paths, const UploadQueue& row, const QString& prefix)
{
    // Empty parts are dropped, so "/a//b/" gives "a" and "b" and a leading slash cannot make the
    // path absolute.
    const QStringList parts = prefix.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList allowed = {paths.temporaryRoot()};
    // A prefix that climbs out of the bucket allows nothing there.
    if (!parts.contains(QStringLiteral("..")) && !parts.contains(QStringLiteral(".")) && !row.bucket.contains(u'/')
        && !row.bucket.startsWith(u'.'))
        allowed << paths.storage().bucket(row.bucket).filePath(parts);
    // File and thumbnail are checked separately, so one that is missing or outside the allowed
    // folders does not keep the other from being deleted.
    for (const QString& candidate : {row.localPath, FileProcessor::thumbnailPath(row.localPath)}) {
        const bool inside = std::any_of(allowed.begin(), allowed.end(),
                                        [&candidate](const QString& folder) { return liesInside(folder, candidate); });
        if (!inside || !QFileInfo::exists(candidate))
            continue;
        QFile file(candidate);
        if (!file.remove())
            qCInfo(lcFiles).noquote() << logging::text("Could not delete staged \"" + candidate.toStdString()
                           + "\": " + file.errorString().toStdString());
    }
}

} // namespace pellum::files::staging
