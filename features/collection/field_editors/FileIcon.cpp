/*
 * Maps a file's MIME type and path to an icon kind, and that kind to the glyph name the icon font
 * uses. getFileIcon unpacks the file for iconFor, which tests the MIME type first and turns to the
 * path's extension when none of those tests matched. No state is kept, and input that matches
 * nothing ends at the plain file icon.
 */
#include "features/collection/field_editors/FileIcon.h"

#include "services/files/models/RemoteFile.h"

#include <initializer_list>

namespace pellum::collection {

namespace file_icon_local {

// Substring test, so a part matches anywhere in the text: "zip" also matches "application/gzip".
// The parts must be lower case, since iconFor passes lower-case text.
bool containsAny(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* part : parts)
        if (text.contains(QLatin1String(part)))
            return true;
    return false;
}

// Whole-string test: "doc" does not match "docx", so both spellings have to be listed.
bool isOneOf(const QString& text, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (text == QLatin1String(name))
            return true;
    return false;
}

} // namespace file_icon_local

FileIconKind FileWidget::getFileIcon(const files::RemoteFile& file)
{
    // A file without a MIME type passes an empty string, which sends iconFor straight to the
    // extension.
    return iconFor(file.mimeType.value_or(QString()), file.path);
}

FileIconKind FileWidget::iconFor(const QString& mimeType, const QString& path)
{
    using namespace file_icon_local;
    const QString mime = mimeType.toLower();
    if (!mime.isEmpty()) {
        if (mime == QLatin1String("application/pdf"))
            return FileIconKind::pdf;
        if (containsAny(mime, {"word", "document"}))
            return FileIconKind::document;
        if (containsAny(mime, {"spreadsheet", "excel", "csv"}))
            return FileIconKind::table;
        if (containsAny(mime, {"presentation", "powerpoint"}))
            return FileIconKind::slideshow;
        if (containsAny(mime, {"zip", "archive", "tar", "compressed"}))
            return FileIconKind::archive;
        if (mime.startsWith(QLatin1String("video/")))
            return FileIconKind::video;
        if (mime.startsWith(QLatin1String("audio/")))
            return FileIconKind::audio;
        if (mime.startsWith(QLatin1String("image/")))
            return FileIconKind::image;
    }
    // Reached with an empty or unmatched MIME type: "application/octet-stream" with "a/Photo.JPG"
    // gives "jpg" and so the image icon. The last dot of the whole path counts, so "v1.2/readme"
    // gives "2/readme", which matches no list and ends as a plain file.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    if (ext == QLatin1String("pdf"))
        return FileIconKind::pdf;
    if (isOneOf(ext, {"doc", "docx"}))
        return FileIconKind::document;
    if (isOneOf(ext, {"xls", "xlsx", "csv"}))
        return FileIconKind::table;
    if (isOneOf(ext, {"ppt", "pptx"}))
        return FileIconKind::slideshow;
    if (isOneOf(ext, {"zip", "tar", "gz", "rar", "7z"}))
        return FileIconKind::archive;
    if (isOneOf(ext, {"mp4", "mov", "avi", "mkv", "webm"}))
        return FileIconKind::video;
    if (isOneOf(ext, {"mp3", "wav", "ogg", "m4a", "aac"}))
        return FileIconKind::audio;
    if (isOneOf(ext, {"jpg", "jpeg", "png", "webp", "gif", "svg"}))
        return FileIconKind::image;
    return FileIconKind::file;
}

QString FileWidget::glyph(FileIconKind kind)
{
    switch (kind) {
    case FileIconKind::pdf: return QStringLiteral("picture_as_pdf");
    case FileIconKind::document: return QStringLiteral("description");
    case FileIconKind::table: return QStringLiteral("table_chart");
    case FileIconKind::slideshow: return QStringLiteral("slideshow");
    case FileIconKind::archive: return QStringLiteral("folder_zip");
    case FileIconKind::video: return QStringLiteral("videocam");
    case FileIconKind::audio: return QStringLiteral("audiotrack");
    case FileIconKind::image: return QStringLiteral("image");
    case FileIconKind::file: return QStringLiteral("insert_drive_file");
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point at a newly added kind.
    return QStringLiteral("insert_drive_file");
}

} // namespace pellum::collection
