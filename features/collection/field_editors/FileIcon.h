#pragma once

#include <QtCore/QString>

namespace pellum::files {
class RemoteFile;
}

namespace pellum::collection {

//! The kinds of file icon.
enum class FileIconKind { pdf, document, table, slideshow, archive, video, audio, image, file };

//! \brief The icon of a file's kind, shared by the file editor, the gallery's covers and
//! the assistant's record views: the MIME type decides first, then the extension.
class FileWidget
{
public:
    static FileIconKind getFileIcon(const files::RemoteFile& file);
    static FileIconKind iconFor(const QString& mimeType, const QString& path);
    //! The icon font's glyph name of \a kind ("picture_as_pdf", "description", ...).
    static QString glyph(FileIconKind kind);
};

} // namespace pellum::collection
