#pragma once

#include "core/async/Future.h"
#include "services/files/models/FileKinds.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <chrono>
#include <memory>
#include <optional>

namespace pellum::files {

struct FormatDetection;
class MediaCalls;

//! The platform picker's handle on one chosen file.
struct PickedFileRef
{
    QString path;
    QString name;
};

//! \brief A local file of one of the kinds image, video, audio, document or generic.
//!
//! The kind always comes from the file's content (the native format detection), never
//! from its name: a PNG named "photo.pdf" is an image. Files are shared as
//! `std::shared_ptr<AppFile>`; a move makes the same object point to the new place.
class AppFile
{
public:
    virtual ~AppFile() = default;

    //! Detects the file's kind through \a media; the name defaults to the path's last
    //! segment. Fails when the detection names a kind without its container, or the file is
    //! gone.
    static Future<std::shared_ptr<AppFile>> fromFile(MediaCalls media, QString path,
                                                     std::optional<QString> name = std::nullopt);
    static Future<std::shared_ptr<AppFile>> fromPickedFile(MediaCalls media, PickedFileRef ref);
    //! The file made from a detection result already read; see fromFile.
    static std::shared_ptr<AppFile> create(const QString& path, const QString& name, const FormatDetection& detected);

    const QString& name() const { return m_name; }
    const QString& path() const { return m_path; }
    qint64 size() const { return m_size; }
    //! image, video, audio, document (every document class) or other (generic files).
    virtual FileType kind() const = 0;
    //! Without a dot.
    virtual QString extension() const = 0;
    virtual QString mimeType() const = 0;

    //! The whole content, read once and then kept while anybody holds it. Read errors
    //! fail the result.
    Future<std::shared_ptr<const QByteArray>> bytes();

    //! Points this file at \a path after it was moved there.
    void relocate(QString path) { m_path = std::move(path); }

protected:
    AppFile(QString path, QString name);

private:
    QString m_path;
    QString m_name;
    qint64 m_size = 0;
    std::weak_ptr<const QByteArray> m_bytes;
};

class ImageFile : public AppFile
{
public:
    ImageFile(QString path, QString name, ImageContainer container, int width, int height);
    FileType kind() const override { return FileType::image; }
    QString extension() const override { return files::extension(m_container); }
    QString mimeType() const override { return files::mimeType(m_container); }
    ImageContainer container() const { return m_container; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    ImageContainer m_container;
    int m_width;
    int m_height;
};

class VideoFile : public AppFile
{
public:
    VideoFile(QString path, QString name, VideoContainer container, int width, int height,
              std::chrono::microseconds duration);
    FileType kind() const override { return FileType::video; }
    QString extension() const override { return files::extension(m_container); }
    QString mimeType() const override { return files::mimeType(m_container); }
    VideoContainer container() const { return m_container; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    std::chrono::microseconds duration() const { return m_duration; }

private:
    VideoContainer m_container;
    int m_width;
    int m_height;
    std::chrono::microseconds m_duration;
};

class AudioFile : public AppFile
{
public:
    AudioFile(QString path, QString name, AudioContainer container, AudioCodec codec,
              std::chrono::microseconds duration);
    FileType kind() const override { return FileType::audio; }
    QString extension() const override { return files::extension(m_container); }
    //! The container's type, with "; codecs=<name>" when the codec has a MIME name.
    QString mimeType() const override;
    AudioContainer container() const { return m_container; }
    AudioCodec codec() const { return m_codec; }
    std::chrono::microseconds duration() const { return m_duration; }

private:
    AudioContainer m_container;
    AudioCodec m_codec;
    std::chrono::microseconds m_duration;
};

//! \brief A document: PDF, Word, sheet, slide or text file, told apart by `Format`.
template<typename Format>
class DocumentFileOf;

class DocumentFile : public AppFile
{
public:
    FileType kind() const override { return FileType::document; }

protected:
    using AppFile::AppFile;
};

template<typename Format>
class DocumentFileOf : public DocumentFile
{
public:
    DocumentFileOf(QString path, QString name, Format format)
        : DocumentFile(std::move(path), std::move(name)), m_format(format)
    {
    }
    QString extension() const override { return files::extension(m_format); }
    QString mimeType() const override { return files::mimeType(m_format); }
    Format format() const { return m_format; }

private:
    Format m_format;
};

using PdfFile = DocumentFileOf<PdfFormat>;
using WordFile = DocumentFileOf<WordFormat>;
using SheetFile = DocumentFileOf<SheetFormat>;
using SlideFile = DocumentFileOf<SlideFormat>;
using TextFile = DocumentFileOf<TextFormat>;

//! \brief Any other file: archives, unrecognised content, and media seen as plain
//! attachments (asDocument).
class GenericFile : public AppFile
{
public:
    //! The format is the member for \a ownExtension; the extension itself is kept only
    //! when no member has it.
    GenericFile(QString path, QString name, const QString& ownExtension, std::optional<QString> mimeType = std::nullopt);
    FileType kind() const override { return FileType::other; }
    QString extension() const override;
    //! The given type, else the format's, else "*/*".
    QString mimeType() const override;
    std::optional<GenericFileFormat> format() const { return m_format; }

private:
    std::optional<GenericFileFormat> m_format;
    QString m_ownExtension;
    std::optional<QString> m_mimeType;
};

} // namespace pellum::files
