/*
 * Turns a file into the bytes and MIME type handed to the model, or throws MediumRefused with the
 * reason. Images, voice notes and documents follow one path: cast the file to its kind, convert or
 * count, compare the size with the limit, and read the bytes last, so that a refused file does not
 * reach bytesOf. For images and audio the size check looks at the converted file rather than the
 * one passed in. toSupportedAudio reports a failed conversion as a null pointer, which voiceNote
 * turns into a refusal.
 */
#include "services/dorvik/media/ModelMedia.h"

#include "services/dorvik/models/MediaModality.h"
#include "services/files/models/AppFile.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileActions.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <array>
#include <utility>

namespace pellum::dorvik {

namespace model_media {

//! The audio containers the model takes: the file's bare MIME type and the one it is told.
constexpr std::array<std::pair<const char*, const char*>, 6> kAudioTypes{{
    {"audio/wav", "audio/wav"},
    {"audio/mpeg", "audio/mp3"},
    {"audio/aac", "audio/aac"},
    {"audio/ogg", "audio/ogg"},
    {"audio/flac", "audio/flac"},
    {"audio/x-aiff", "audio/aiff"},
}};

// Entries are compared with a bare MIME type, so they must be written without parameters. An image
// that is still in another format after its preparation, such as a GIF, is refused by image().
constexpr std::array<const char*, 5> kImageTypes{"image/png", "image/jpeg", "image/webp", "image/heic", "image/heif"};

// Takes the file by value so that the coroutine frame keeps it alive while the read is pending.
Future<QByteArray> bytesOf(std::shared_ptr<files::AppFile> file)
{
    Future<std::shared_ptr<const QByteArray>> reading = file->bytes();
    const std::shared_ptr<const QByteArray> bytes = co_await reading;
    co_return *bytes;
}

void refuseWhenTooLarge(const files::AppFile& file, const char* what)
{
    // The limit itself is allowed: 12,582,912 bytes pass, while 13,000,000 are refused as "12.4
    // MB".
    if (file.size() > ModelMedia::kMaxBytes)
        throw MediumRefused(std::string(what) + " is too large to read (" + ModelMedia::megabytes(file.size()).toStdString()
                            + " MB)");
}

std::string typeOf(const files::AppFile& file)
{
    return bareMimeType(file.mimeType()).toStdString();
}

} // namespace model_media

namespace mm = model_media;

ModelMedia::ModelMedia(files::FilePaths& paths, files::MediaCalls media) : m_paths(&paths), m_media(std::move(media)) {}

std::optional<QString> ModelMedia::modelAudioType(const QString& mimeType)
{
    const QString bare = bareMimeType(mimeType);
    for (const auto& [type, told] : mm::kAudioTypes)
        if (bare == QLatin1String(type))
            return QString::fromLatin1(told);
    return std::nullopt;
}

bool ModelMedia::isModelImageType(const QString& mimeType)
{
    const QString bare = bareMimeType(mimeType);
    for (const char* type : mm::kImageTypes)
        if (bare == QLatin1String(type))
            return true;
    return false;
}

QString ModelMedia::megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1);
}

Future<ModelMedium> ModelMedia::image(std::shared_ptr<files::AppFile> file) const
{
    auto image = std::dynamic_pointer_cast<files::ImageFile>(file);
    if (!image)
        throw MediumRefused("the file is a " + mm::typeOf(*file) + " file, not a readable image");
    Future<std::shared_ptr<files::ImageFile>> preparing = files::ImageFileConversion::compressForModel(*m_paths, m_media, image);
    const std::shared_ptr<files::ImageFile> prepared = co_await preparing;
    if (!isModelImageType(prepared->mimeType()))
        throw MediumRefused("the image is a " + mm::typeOf(*prepared) + " file, which cannot be read");
    // An original above the limit still passes when its preparation brings it under.
    mm::refuseWhenTooLarge(*prepared, "the image");
    ModelMedium medium;
    medium.mimeType = bareMimeType(prepared->mimeType());
    Future<QByteArray> reading = mm::bytesOf(prepared);
    medium.bytes = co_await reading;
    co_return medium;
}

Future<ModelMedium> ModelMedia::voiceNote(std::shared_ptr<files::AppFile> file) const
{
    auto audio = std::dynamic_pointer_cast<files::AudioFile>(file);
    if (!audio)
        throw MediumRefused("the file is a " + mm::typeOf(*file) + " file, not a readable audio file");
    Future<std::shared_ptr<files::AudioFile>> converting = toSupportedAudio(audio);
    const std::shared_ptr<files::AudioFile> supported = co_await converting;
    // Null covers both a failed remux and a copy that is not detected as audio. The text names the
    // original's type, since there is no converted file to ask.
    if (!supported)
        throw MediumRefused("the voice note is a " + mm::typeOf(*audio) + " file, which cannot be transcribed");
    if (supported->size() > kMaxBytes)
        throw MediumRefused("the voice note is too long to transcribe (" + megabytes(supported->size()).toStdString()
                            + " MB)");
    ModelMedium medium;
    // A type in the table is told under its mapped name, so "audio/mpeg" becomes "audio/mp3". A
    // remuxed copy detected as a type outside the table keeps its own bare type.
    medium.mimeType = modelAudioType(supported->mimeType()).value_or(bareMimeType(supported->mimeType()));
    // The count is taken as microseconds: 2,500,000 gives 2.5 seconds.
    medium.durationSeconds = double(supported->duration().count()) / 1e6;
    Future<QByteArray> reading = mm::bytesOf(supported);
    medium.bytes = co_await reading;
    co_return medium;
}

Future<ModelMedium> ModelMedia::document(std::shared_ptr<files::AppFile> file) const
{
    if (!std::dynamic_pointer_cast<files::PdfFile>(file))
        throw MediumRefused("the file is a " + mm::typeOf(*file) + " file, not a PDF");
    Future<int> counting = m_media.pdfPageCountAsync(file->path());
    const int pages = co_await counting;
    // Zero and negative counts both mean that no page could be read. Without this test they would
    // slip under the page limit below.
    if (pages < 1)
        throw MediumRefused("the PDF could not be opened; it may be password-protected or damaged");
    if (pages > kMaxPages)
        throw MediumRefused("the PDF is " + std::to_string(pages) + " pages long, over the " + std::to_string(kMaxPages)
                            + "-page limit");
    mm::refuseWhenTooLarge(*file, "the document");
    ModelMedium medium;
    medium.mimeType = QStringLiteral("application/pdf");
    medium.pageCount = pages;
    Future<QByteArray> reading = mm::bytesOf(file);
    medium.bytes = co_await reading;
    co_return medium;
}

Future<std::shared_ptr<files::AudioFile>> ModelMedia::toSupportedAudio(std::shared_ptr<files::AudioFile> audio) const
{
    // A container the model takes is returned as the same object, and no temporary file is
    // written.
    if (modelAudioType(audio->mimeType()))
        co_return audio;
    // A fresh UUID as the name keeps conversions that run at the same time from writing to one
    // file.
    const QString output = m_paths->temp().file(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1String(".ogg"));
    QDir().mkpath(QFileInfo(output).absolutePath());
    Future<int> remuxing = m_media.audioRemux(audio->path(), output);
    if (co_await remuxing != 0)
        co_return nullptr;
    // The copy stays in the temporary root, which a sign-out empties.
    Future<std::shared_ptr<files::AppFile>> detecting = files::AppFile::fromFile(m_media, output);
    // The cast yields null when the copy is detected as something other than audio, the same
    // answer as for a failed remux.
    co_return std::dynamic_pointer_cast<files::AudioFile>(co_await detecting);
}

} // namespace pellum::dorvik
