#pragma once

#include "core/async/Future.h"
#include "services/files/bindings/MediaCalls.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace pellum::files {
class AppFile;
class AudioFile;
class FilePaths;
} // namespace pellum::files

namespace pellum::dorvik {

//! \brief A chat medium as the model's media readings hand it over: its bytes, the MIME
//! type the model is told, and for a PDF its pages, for a voice note its length.
struct ModelMedium
{
    QByteArray bytes;
    QString mimeType;
    int pageCount = 0;
    double durationSeconds = 0;
};

//! \brief Why a medium is not given to the model; the text says so for the log.
class MediumRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

//! \brief Makes a downloaded chat medium ready for the model's media readings.
//!
//! What a file is comes from its content (the media library's detection), never from its
//! message or its name: only an image is described, only audio is transcribed and only a
//! PDF is read. An image goes as a JPEG within 1024 x 1024 (SVG and GIF as they are); a
//! voice note in a container the model does not take is remuxed, without re-encoding,
//! into Ogg. No file over 12 MiB and no PDF over 20 pages is given. Each refusal fails
//! with MediumRefused; a failing conversion or read of the bytes fails as it failed.
class ModelMedia
{
public:
    static constexpr qint64 kMaxBytes = 12'582'912;
    static constexpr int kMaxPages = 20;

    //! Converted copies go to the temporary root of \a paths, which must outlive this;
    //! \a media detects, converts and counts pages.
    ModelMedia(files::FilePaths& paths, files::MediaCalls media);

    //! The MIME type the model is told for audio of \a mimeType: wav, mp3 (for mpeg), aac,
    //! ogg, flac and aiff (for x-aiff); none for another container.
    static std::optional<QString> modelAudioType(const QString& mimeType);
    //! Whether the model may be sent an image of \a mimeType: png, jpeg, webp, heic, heif.
    static bool isModelImageType(const QString& mimeType);
    //! \a bytes in mebibytes with one decimal: 12,990,000 is "12.4".
    static QString megabytes(qint64 bytes);

    Future<ModelMedium> image(std::shared_ptr<files::AppFile> file) const;
    Future<ModelMedium> voiceNote(std::shared_ptr<files::AppFile> file) const;
    Future<ModelMedium> document(std::shared_ptr<files::AppFile> file) const;

    //! \a audio when its container is one the model takes; otherwise an Ogg remux of it in
    //! the temporary root, or none when the remux fails or does not read as audio.
    Future<std::shared_ptr<files::AudioFile>> toSupportedAudio(std::shared_ptr<files::AudioFile> audio) const;

private:
    files::FilePaths* m_paths;
    files::MediaCalls m_media;
};

} // namespace pellum::dorvik
