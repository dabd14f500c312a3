#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <memory>

namespace pellum::files {

class AppFile;
class FileDialogs;
class FilePaths;
class ImageFile;
class MediaCalls;

//! \brief The plain actions on a local file.
namespace FileActions {

//! Deletes the file when it exists.
Future<void> remove(std::shared_ptr<AppFile> file);
//! Copies the file to \a target (making its folder) and answers the copy, detected anew
//! through \a media and named like the source.
Future<std::shared_ptr<AppFile>> copy(MediaCalls media, std::shared_ptr<AppFile> file, QString target);
//! Moves the file to \a target and points \a file there. Across volumes, where a rename
//! cannot work, the file is copied and the source deleted.
Future<void> move(std::shared_ptr<AppFile> file, QString target);
//! Copies \a sourcePath by stream to the place the save dialog of \a dialogs returns for
//! \a suggestedName. True when saved, false when the dialog was cancelled; a copy that
//! fails leaves nothing at the chosen place and fails the result. \a dialogs must outlive
//! the result.
Future<bool> saveAs(FileDialogs& dialogs, QString sourcePath, QString suggestedName);
//! Offers the file in the save dialog under its own name; see saveAs.
Future<bool> share(FileDialogs& dialogs, std::shared_ptr<AppFile> file);
//! Media files become generic attachments keeping their extension and MIME type;
//! documents and generic files come back unchanged.
std::shared_ptr<AppFile> asDocument(std::shared_ptr<AppFile> file);

} // namespace FileActions

//! \brief The two image conversions other areas ask for.
namespace ImageFileConversion {

//! A JPEG within 1024 x 1024 for a language model, in the temporary root of \a paths
//! (which must outlive the result), compressed through \a media. svg and gif come back
//! unchanged, and so does the source when the compressor fails.
Future<std::shared_ptr<ImageFile>> compressForModel(FilePaths& paths, MediaCalls media, std::shared_ptr<ImageFile> image);
//! A PNG within 512 x 512 in the temporary root of \a paths (which must outlive the
//! result), through \a media. StateError "Image conversion to PNG failed: <code>" when the
//! compressor fails.
Future<std::shared_ptr<ImageFile>> convertToPng(FilePaths& paths, MediaCalls media, std::shared_ptr<ImageFile> image);

} // namespace ImageFileConversion

} // namespace pellum::files
