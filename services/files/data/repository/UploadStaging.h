#pragma once

#include "services/files/models/UploadQueue.h"

#include <QtCore/QString>

namespace pellum::files {
class FilePaths;
}

namespace pellum::files::staging {

// Each takes the file roots \a paths that the staged files and the buckets' local mirrors
// lie below.

//! Moves the row's file from \a stagedPath's upload into the local mirror of its bucket
//! (copy, then delete), with the video thumbnail beside it; the row then names the new
//! place. Failures only log and leave the row as it was.
UploadQueue moveToUploadDir(FilePaths& paths, UploadQueue row, const QString& stagedPath);
//! Deletes the staged file and the compression leftovers beside it ("<name>…​.tmp…"), unless
//! it already is the final file or lies inside the permanent root. Failures only log.
void cleanupStaging(FilePaths& paths, const QString& stagedPath, const QString& finalPath);
//! Deletes the row's staged file and thumbnail, but only inside the temporary root or the
//! bucket's local folder below \a prefix; files anywhere else stay.
void deleteStaged(FilePaths& paths, const UploadQueue& row, const QString& prefix);

} // namespace pellum::files::staging
