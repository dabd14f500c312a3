#pragma once

#include <QtCore/QString>

namespace pellum::files {

//! \brief The kind of a file, stored by its name.
enum class FileType { image, video, audio, document, other };

inline QString fileTypeName(FileType type)
{
    switch (type) {
    case FileType::image: return QStringLiteral("image");
    case FileType::video: return QStringLiteral("video");
    case FileType::audio: return QStringLiteral("audio");
    case FileType::document: return QStringLiteral("document");
    case FileType::other: break;
    }
    return QStringLiteral("other");
}

//! The kind named \a name; other for any name that is none of them.
inline FileType fileTypeFromName(const QString& name)
{
    for (FileType type : {FileType::image, FileType::video, FileType::audio, FileType::document}) {
        if (name == fileTypeName(type))
            return type;
    }
    return FileType::other;
}

} // namespace pellum::files
