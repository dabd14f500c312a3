#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace pellum::files {

//! \brief A file's kind, stored and exchanged by its member name.
enum class FileType { image, video, audio, document, other };

// The member order of the containers and codecs is the numbering of the native
// library's format record: keep it.
enum class ImageContainer { jpg, png, gif, webp, svg, heic, avif, bmp };
enum class VideoContainer { mp4, mov, mkv, webm, mpegts, avi, threeGp, wmv, ogv };
enum class AudioContainer { mp3, mp4, wav, ogg, flac, aiff, caf, wma, webm, mka, amr, threeGp, mov };
enum class AudioCodec { none, aac, mp3, pcm, flac, opus, vorbis, alac, ac3, eac3, wmav2, amrNb, amrWb, adpcm, other };
enum class VideoCodec { h264, hevc, vp9, av1, mpeg4, vp8, mpeg2video, other };
enum class PdfFormat { pdf };
enum class WordFormat { docx, doc, odt };
enum class SheetFormat { xlsx, xls, ods, csv };
enum class SlideFormat { pptx, ppt, odp };
enum class TextFormat { txt, md, html, xml, json, rtf };
enum class GenericFileFormat { zip, rar, sevenZ, gz, unknown };

QString fileTypeName(FileType type);
//! The member whose name equals \a text exactly; other for anything else.
FileType fileTypeFromString(const QString& text);
//! What the file picker offers for \a type: every extension of its containers or
//! formats; empty for other.
QStringList fileTypeExtensions(FileType type);
//! "FileType.image", as refusals write a kind.
QString fileTypeLabel(FileType type);

// The tables of the containers and formats. `extension` is the primary extension (no
// dot), `allExtensions` the primary one followed by the further ones, `mimeType` the
// first of `mimeTypes`.
template<typename Format> QString formatName(Format format);
template<typename Format> QString extension(Format format);
template<typename Format> QStringList allExtensions(Format format);
template<typename Format> QStringList mimeTypes(Format format);
template<typename Format> QString mimeType(Format format) { return mimeTypes(format).value(0); }
//! The first member (in order) whose primary extension equals \a ext exactly; for text
//! formats the further extensions count too.
template<typename Format> std::optional<Format> fromExtension(const QString& ext);
//! The first member whose MIME types hold \a mime (before any ";", trimmed, lower-cased).
template<typename Format> std::optional<Format> fromMimeType(const QString& mime);
//! Number of members; valid numbers are 0 to count - 1.
template<typename Format> int memberCount();

//! The codec name a MIME type's "codecs" parameter uses, or none.
std::optional<QString> mimeCodecName(AudioCodec codec);
QString codecName(AudioCodec codec);
QString codecName(VideoCodec codec);

#define PELLUM_FILES_FORMAT(Format)                                                                                    \
    extern template QString formatName<Format>(Format);                                                               \
    extern template QString extension<Format>(Format);                                                                \
    extern template QStringList allExtensions<Format>(Format);                                                        \
    extern template QStringList mimeTypes<Format>(Format);                                                            \
    extern template std::optional<Format> fromExtension<Format>(const QString&);                                      \
    extern template std::optional<Format> fromMimeType<Format>(const QString&);                                       \
    extern template int memberCount<Format>();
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
