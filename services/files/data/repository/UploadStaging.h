#pragma once

#include "services/files/models/UploadQueue.h"

#include <QtCore/QString>

namespace pellum::files::staging {

//! Moves the row's file from \a stagedPath's upload into the local mirror of its bucket
//! (copy, then delete), with the video thumbnail beside it; the row then names the new
//! place. Failures only log and leave the row as it was.
UploadQueue moveToUploadDir(UploadQueue row, const QString& stagedPath);
//! Deletes the staged file and the compression leftovers beside it ("<name>…​.tmp…"), unless
//! it already is the final file or lies inside the permanent root. Failures only log.
void cleanupStaging(const QString& stagedPath, const QString& finalPath);
//! Deletes the row's staged file and thumbnail, but only inside the temporary root or the
//! bucket's local folder below \a prefix; files anywhere else stay.
void deleteStaged(const UploadQueue& row, const QString& prefix);

} // namespace pellum::files::staging
