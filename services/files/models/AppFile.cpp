#include "services/files/models/AppFile.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/files/bindings/FormatDetection.h"
#include "services/files/bindings/MediaCalls.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

namespace pellum::files {

namespace {

using std::chrono::microseconds;

[[noreturn]] void undetected(const QString& path, const char* what)
{
    throw FormatError("AppFile: " + QFileInfo(path).fileName().toStdString() + " was detected as " + what);
}

template<typename Format>
std::shared_ptr<AppFile> documentAs(const QString& path, const QString& name, const QString& format)
{
    if (const auto member = fromExtension<Format>(format))
        return std::make_shared<DocumentFileOf<Format>>(path, name, *member);
    return nullptr;
}

std::shared_ptr<AppFile> document(const QString& path, const QString& name, const QString& format)
{
    for (auto make : {documentAs<PdfFormat>, documentAs<WordFormat>, documentAs<SheetFormat>, documentAs<SlideFormat>,
                      documentAs<TextFormat>})
        if (auto file = make(path, name, format))
            return file;
    throw FormatError("AppFile: unknown document format \"" + format.toStdString() + "\"");
}

} // namespace

AppFile::AppFile(QString path, QString name) : m_path(std::move(path)), m_name(std::move(name))
{
    const QFileInfo info(m_path);
    if (!info.exists())
        throw RecoverableError("AppFile: no file at " + m_path.toStdString());
    m_size = info.size();
}

Future<std::shared_ptr<AppFile>> AppFile::fromFile(MediaCalls media, QString path, std::optional<QString> name)
{
    const QString shown = name.value_or(QUrl::fromLocalFile(path).fileName());
    // Awaited futures are named locals: g++ 12 destroys temporaries of a co_await
    // expression twice.
    Future<FormatDetection> detection = media.detectFileFormat(path);
    const FormatDetection detected = co_await detection;
    co_return create(path, shown, detected);
}

Future<std::shared_ptr<AppFile>> AppFile::fromPickedFile(MediaCalls media, PickedFileRef ref)
{
    return fromFile(std::move(media), std::move(ref.path), std::move(ref.name));
}

std::shared_ptr<AppFile> AppFile::create(const QString& path, const QString& name, const FormatDetection& d)
{
    switch (d.fileType) {
    case FileType::image: {
        if (!d.imageContainer)
            undetected(path, "an image without a container");
        // The detection's size of a vector image is only its nominal canvas.
        const bool vector = *d.imageContainer == ImageContainer::svg;
        return std::make_shared<ImageFile>(path, name, *d.imageContainer, vector ? 0 : d.width.value_or(0),
                                           vector ? 0 : d.height.value_or(0));
    }
    case FileType::video:
        if (!d.videoContainer || !d.videoCodec)
            undetected(path, "a video without a container or codec");
        return std::make_shared<VideoFile>(path, name, *d.videoContainer, d.width.value_or(0), d.height.value_or(0),
                                           d.duration.value_or(microseconds{0}));
    case FileType::audio:
        if (!d.audioContainer)
            undetected(path, "audio without a container");
        return std::make_shared<AudioFile>(path, name, *d.audioContainer, d.audioCodec,
                                           d.duration.value_or(microseconds{0}));
    case FileType::document:
        if (d.documentFormat)
            return document(path, name, *d.documentFormat);
        break;
    case FileType::other:
        break;
    }
    return std::make_shared<GenericFile>(path, name, QStringLiteral("bin"));
}

Future<std::shared_ptr<const QByteArray>> AppFile::bytes()
{
    if (auto cached = m_bytes.lock())
        co_return cached;
    const QString path = m_path;
    Future<std::shared_ptr<const QByteArray>> reading = async::runOnWorker([path]() -> std::shared_ptr<const QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw RecoverableError("AppFile: cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
        return std::make_shared<const QByteArray>(file.readAll());
    });
    std::shared_ptr<const QByteArray> content = co_await reading;
    m_bytes = content;
    co_return content;
}

ImageFile::ImageFile(QString path, QString name, ImageContainer container, int width, int height)
    : AppFile(std::move(path), std::move(name)), m_container(container), m_width(width), m_height(height)
{
}

VideoFile::VideoFile(QString path, QString name, VideoContainer container, int width, int height,
                     microseconds duration)
    : AppFile(std::move(path), std::move(name)), m_container(container), m_width(width), m_height(height),
      m_duration(duration)
{
}

AudioFile::AudioFile(QString path, QString name, AudioContainer container, AudioCodec codec, microseconds duration)
    : AppFile(std::move(path), std::move(name)), m_container(container), m_codec(codec), m_duration(duration)
{
}

QString AudioFile::mimeType() const
{
    const QString type = files::mimeType(m_container);
    if (const auto codec = mimeCodecName(m_codec))
        return type + QStringLiteral("; codecs=") + *codec;
    return type;
}

GenericFile::GenericFile(QString path, QString name, const QString& ownExtension, std::optional<QString> mimeType)
    : AppFile(std::move(path), std::move(name)), m_format(fromExtension<GenericFileFormat>(ownExtension)),
      m_mimeType(std::move(mimeType))
{
    if (!m_format)
        m_ownExtension = ownExtension;
}

QString GenericFile::extension() const
{
    return m_format ? files::extension(*m_format) : m_ownExtension;
}

QString GenericFile::mimeType() const
{
    if (m_mimeType)
        return *m_mimeType;
    if (m_format)
        return files::mimeType(*m_format);
    return QStringLiteral("*/*");
}

} // namespace pellum::files
