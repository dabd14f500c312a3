/*
 * Answers questions about file kinds from constant tables, one for each container or format enum.
 * The enum's type picks the table through the table() overloads and the member's number is the row
 * index, so rows must stand in the order in which FileKinds.h declares the members. Lookups by
 * extension or MIME type walk the same rows from number 0 and return the first match. The
 * templates are defined here and instantiated at the end, so a new format enum needs a table, a
 * table() overload and a line in the instantiation lists.
 */
#include "services/files/models/FileKinds.h"

#include <array>
#include <span>

namespace pellum::files {

namespace {

//! One member of a container or format: further extensions and MIME types are
//! comma-separated, in order.
struct Entry
{
    const char* name;
    // Written without a dot. It can differ from the name: the audio member "mp4" has the extension
    // "m4a".
    const char* extension;
    // An empty string, not null, when there are no further extensions; split() turns it into an
    // empty list.
    const char* further;
    // Keep these in lower case: fromMimeType() lower-cases its input and then compares exactly.
    // The first one is what mimeType() reports.
    const char* mimes;
};

// Row i describes ImageContainer number i, and the number of rows is what memberCount() returns. A
// row added, removed or moved here needs the same change in the enum; the tables below follow the
// same rule.
constexpr std::array kImage{
    Entry{"jpg", "jpg", "jpeg,jpe", "image/jpeg,image/pjpeg"},
    Entry{"png", "png", "", "image/png"},
    Entry{"gif", "gif", "", "image/gif"},
    Entry{"webp", "webp", "", "image/webp"},
    Entry{"svg", "svg", "svgz", "image/svg+xml"},
    Entry{"heic", "heic", "heif", "image/heic,image/heif"},
    Entry{"avif", "avif", "", "image/avif"},
    Entry{"bmp", "bmp", "dib", "image/bmp,image/x-ms-bmp"},
};
constexpr std::array kVideo{
    Entry{"mp4", "mp4", "m4v", "video/mp4,video/x-m4v"},
    Entry{"mov", "mov", "qt", "video/quicktime"},
    Entry{"mkv", "mkv", "", "video/x-matroska"},
    Entry{"webm", "webm", "", "video/webm"},
    Entry{"mpegts", "ts", "mts,m2ts", "video/mp2t"},
    Entry{"avi", "avi", "", "video/x-msvideo,video/avi"},
    Entry{"threeGp", "3gp", "3gpp", "video/3gpp"},
    Entry{"wmv", "wmv", "", "video/x-ms-wmv"},
    Entry{"ogv", "ogv", "", "video/ogg"},
};
// Some primary extensions stand in the video table too ("webm", "3gp", "mov"), so an extension
// alone does not tell audio from video; the MIME types do.
constexpr std::array kAudio{
    Entry{"mp3", "mp3", "", "audio/mpeg,audio/mp3"},
    Entry{"mp4", "m4a", "", "audio/mp4,audio/x-m4a"},
    Entry{"wav", "wav", "", "audio/wav,audio/x-wav,audio/wave"},
    Entry{"ogg", "ogg", "oga,opus", "audio/ogg"},
    Entry{"flac", "flac", "", "audio/flac,audio/x-flac"},
    Entry{"aiff", "aiff", "aif,aifc", "audio/aiff,audio/x-aiff"},
    Entry{"caf", "caf", "", "audio/x-caf"},
    Entry{"wma", "wma", "", "audio/x-ms-wma"},
    Entry{"webm", "webm", "weba", "audio/webm"},
    Entry{"mka", "mka", "", "audio/x-matroska"},
    Entry{"amr", "amr", "", "audio/amr"},
    Entry{"threeGp", "3gp", "3ga", "audio/3gpp"},
    Entry{"mov", "mov", "", "audio/quicktime"},
};
constexpr std::array kPdf{Entry{"pdf", "pdf", "", "application/pdf"}};
constexpr std::array kWord{
    Entry{"docx", "docx", "", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    Entry{"doc", "doc", "", "application/msword"},
    Entry{"odt", "odt", "", "application/vnd.oasis.opendocument.text"},
};
constexpr std::array kSheet{
    Entry{"xlsx", "xlsx", "", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    Entry{"xls", "xls", "", "application/vnd.ms-excel"},
    Entry{"ods", "ods", "", "application/vnd.oasis.opendocument.spreadsheet"},
    Entry{"csv", "csv", "", "text/csv"},
};
constexpr std::array kSlide{
    Entry{"pptx", "pptx", "", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    Entry{"ppt", "ppt", "", "application/vnd.ms-powerpoint"},
    Entry{"odp", "odp", "", "application/vnd.oasis.opendocument.presentation"},
};
constexpr std::array kText{
    Entry{"txt", "txt", "text,log", "text/plain"},
    Entry{"md", "md", "markdown", "text/markdown"},
    Entry{"html", "html", "htm", "text/html"},
    Entry{"xml", "xml", "", "application/xml,text/xml"},
    Entry{"json", "json", "", "application/json"},
    Entry{"rtf", "rtf", "", "application/rtf,text/rtf"},
};
// Unrecognised content is the "bin" member, so generic files report a real MIME type.
constexpr std::array kGeneric{
    Entry{"zip", "zip", "", "application/zip"},
    Entry{"rar", "rar", "", "application/vnd.rar,application/x-rar-compressed"},
    Entry{"sevenZ", "7z", "", "application/x-7z-compressed"},
    Entry{"gz", "gz", "", "application/gzip"},
    Entry{"unknown", "bin", "", "application/octet-stream"},
};

// Only the parameter's type matters, its value is ignored. The spans view constants of static
// lifetime, so they stay valid.
std::span<const Entry> table(ImageContainer) { return kImage; }
std::span<const Entry> table(VideoContainer) { return kVideo; }
std::span<const Entry> table(AudioContainer) { return kAudio; }
std::span<const Entry> table(PdfFormat) { return kPdf; }
std::span<const Entry> table(WordFormat) { return kWord; }
std::span<const Entry> table(SheetFormat) { return kSheet; }
std::span<const Entry> table(SlideFormat) { return kSlide; }
std::span<const Entry> table(TextFormat) { return kText; }
std::span<const Entry> table(GenericFileFormat) { return kGeneric; }

template<typename Format>
const Entry& entryOf(Format format)
{
    // Format{} is there just to select the overload. The index is not range-checked, so format
    // must be a declared member, below memberCount().
    return table(Format{})[static_cast<std::size_t>(format)];
}

QStringList split(const char* list)
{
    // "jpeg,jpe" gives two items. Skipping empty parts makes "" give no items instead of one empty
    // string.
    return QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

struct CodecEntry
{
    const char* name;
    // Null when the codec has no name for a "codecs" parameter; mimeCodecName() then answers none.
    const char* mimeCodec;
};

// Indexed by the AudioCodec number, so the order is bound to the enum; the two arrays below are
// bound to VideoCodec and FileType likewise.
constexpr std::array kAudioCodecs{
    CodecEntry{"none", nullptr},     CodecEntry{"aac", "mp4a.40.2"}, CodecEntry{"mp3", "mp4a.6B"},
    CodecEntry{"pcm", nullptr},      CodecEntry{"flac", "flac"},     CodecEntry{"opus", "opus"},
    CodecEntry{"vorbis", "vorbis"},  CodecEntry{"alac", "alac"},     CodecEntry{"ac3", "ac-3"},
    CodecEntry{"eac3", "ec-3"},      CodecEntry{"wmav2", nullptr},   CodecEntry{"amrNb", "samr"},
    CodecEntry{"amrWb", "sawb"},     CodecEntry{"adpcm", nullptr},   CodecEntry{"other", nullptr},
};
constexpr std::array kVideoCodecs{"h264", "hevc", "vp9", "av1", "mpeg4", "vp8", "mpeg2video", "other"};
constexpr std::array kFileTypes{"image", "video", "audio", "document", "other"};

template<typename Format>
void appendAll(QStringList& out)
{
    for (int i = 0; i < memberCount<Format>(); ++i)
        out += allExtensions(static_cast<Format>(i));
}

template<typename Format>
void appendPrimary(QStringList& out)
{
    for (int i = 0; i < memberCount<Format>(); ++i)
        out += extension(static_cast<Format>(i));
}

} // namespace

QString fileTypeName(FileType type)
{
    return QString::fromLatin1(kFileTypes[static_cast<std::size_t>(type)]);
}

FileType fileTypeFromString(const QString& text)
{
    // The comparison is exact and case-sensitive: "video" gives FileType::video, "Video" falls
    // through to other.
    for (std::size_t i = 0; i < kFileTypes.size(); ++i)
        if (text == QLatin1String(kFileTypes[i]))
            return static_cast<FileType>(i);
    return FileType::other;
}

QString fileTypeLabel(FileType type)
{
    return QStringLiteral("FileType.") + fileTypeName(type);
}

QStringList fileTypeExtensions(FileType type)
{
    QStringList out;
    switch (type) {
    case FileType::image:
        appendAll<ImageContainer>(out);
        break;
    case FileType::video:
        appendAll<VideoContainer>(out);
        break;
    case FileType::audio:
        appendAll<AudioContainer>(out);
        break;
    case FileType::document:
        out << QStringLiteral("pdf");
        // The primary extension is the whole answer for these three, since their rows have no
        // further ones. One added to those rows would not show up here until the call becomes
        // appendAll.
        appendPrimary<WordFormat>(out);
        appendPrimary<SheetFormat>(out);
        appendPrimary<SlideFormat>(out);
        // Text rows do have further extensions: the txt row alone adds "txt", "text" and "log".
        appendAll<TextFormat>(out);
        break;
    case FileType::other:
        break;
    }
    return out;
}

template<typename Format>
QString formatName(Format format)
{
    return QString::fromLatin1(entryOf(format).name);
}

template<typename Format>
QString extension(Format format)
{
    return QString::fromLatin1(entryOf(format).extension);
}

template<typename Format>
QStringList allExtensions(Format format)
{
    // The primary extension comes first, so ImageContainer::jpg gives "jpg", "jpeg", "jpe".
    return QStringList{extension(format)} + split(entryOf(format).further);
}

template<typename Format>
QStringList mimeTypes(Format format)
{
    return split(entryOf(format).mimes);
}

template<typename Format>
std::optional<Format> fromExtension(const QString& ext)
{
    for (int i = 0; i < memberCount<Format>(); ++i) {
        const auto member = static_cast<Format>(i);
        // Further extensions count for TextFormat alone: "markdown" finds md, while "jpeg" finds
        // no ImageContainer although allExtensions() lists it. Case matters as well, so "JPG"
        // finds nothing.
        const bool further = std::is_same_v<Format, TextFormat> && split(entryOf(member).further).contains(ext);
        if (ext == extension(member) || further)
            return member;
    }
    return std::nullopt;
}

template<typename Format>
std::optional<Format> fromMimeType(const QString& mime)
{
    // Parameters are cut off before the comparison: "Audio/OGG; codecs=opus" becomes "audio/ogg".
    const QString type = mime.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    // These types name a codec or a mapping rather than the container. They are accepted here and
    // kept out of the table, so mimeTypes(AudioContainer::ogg) still reports just "audio/ogg".
    if constexpr (std::is_same_v<Format, AudioContainer>) {
        if (type == QLatin1String("audio/opus") || type == QLatin1String("audio/vorbis")
            || type == QLatin1String("audio/x-flac+ogg"))
            return AudioContainer::ogg;
    }
    for (int i = 0; i < memberCount<Format>(); ++i)
        if (mimeTypes(static_cast<Format>(i)).contains(type))
            return static_cast<Format>(i);
    return std::nullopt;
}

template<typename Format>
int memberCount()
{
    // The count comes from the table, not the enum, so loops over members never index past the
    // last row.
    return static_cast<int>(table(Format{}).size());
}

std::optional<QString> mimeCodecName(AudioCodec codec)
{
    // For example aac gives "mp4a.40.2", while pcm has a null entry and gives none.
    const char* name = kAudioCodecs[static_cast<std::size_t>(codec)].mimeCodec;
    if (!name)
        return std::nullopt;
    return QString::fromLatin1(name);
}

QString codecName(AudioCodec codec)
{
    return QString::fromLatin1(kAudioCodecs[static_cast<std::size_t>(codec)].name);
}

QString codecName(VideoCodec codec)
{
    return QString::fromLatin1(kVideoCodecs[static_cast<std::size_t>(codec)]);
}

// The template bodies are visible in this source alone and the header declares the instantiations
// extern, so a format left out of this list would fail to link where it is used.
#define PELLUM_FILES_FORMAT(Format)                                                                                    \
    template QString formatName<Format>(Format);                                                                      \
    template QString extension<Format>(Format);                                                                       \
    template QStringList allExtensions<Format>(Format);                                                               \
    template QStringList mimeTypes<Format>(Format);                                                                   \
    template std::optional<Format> fromExtension<Format>(const QString&);                                             \
    template std::optional<Format> fromMimeType<Format>(const QString&);                                              \
    template int memberCount<Format>();
PELLUM_FILES_FORMAT(ImageContainer)
PELLUM_FILES_FORMAT(VideoContainer)
PELLUM_FILES_FORMAT(AudioContainer)
PELLUM_FILES_FORMAT(PdfFormat)
PELLUM_FILES_FORMAT(WordFormat)
PELLUM_FILES_FORMAT(SheetFormat)
PELLUM_FILES_FORMAT(SlideFormat)
PELLUM_FILES_FORMAT(TextFormat)
PELLUM_FILES_FORMAT(GenericFileFormat)
#undef PELLUM_FILES_FORMAT

} // namespace pellum::files
