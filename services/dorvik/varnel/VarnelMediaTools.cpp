/*
 * Turns the medium of a chat message into text the model can read, choosing the image, audio or
 * document service by content type. A read first rejects messages without a readable medium, then
 * asks the cache, and only then downloads the bytes and calls a service. A failure of the download
 * or the service, or a blank answer, ends in a fixed sentence for the model instead of an
 * exception.
 */
#include "services/dorvik/varnel/VarnelMediaTools.h"

#include "services/chat/models/ChatMediaInfo.h"
#include "services/dorvik/models/DorvikRoomMessage.h"

namespace pellum::dorvik::varnel {
namespace varnel_media_tools_local {

QString mimeOf(const chat::ChatEvent& event, const char* fallback)
{
    if (event.mediaInfo() && event.mediaInfo()->mimetype())
        return *event.mediaInfo()->mimetype();
    return QString::fromLatin1(fallback);
}

// Expects an event that kindOf accepts: the default branch treats whatever is neither image nor
// audio as a document, so a text or video must be turned away before this call.
Future<QString> readNow(const VarnelMediaReads& reads, const chat::ChatEvent& event, QByteArray bytes)
{
    switch (event.contentType()) {
    case chat::ChatContentType::image:
        return reads.describeImage(std::move(bytes), DorvikRoomMessage::captionOf(event), mimeOf(event, "image/jpeg"));
    case chat::ChatContentType::audio: {
        // The stored duration is divided by 1000, so 12500 becomes 12.5 seconds. It stays 0 when
        // the media info is absent, is not audio info or has no duration; the cast of a null
        // pointer simply yields null.
        double seconds = 0;
        if (const auto* audio = dynamic_cast<const chat::ChatAudioInfo*>(event.mediaInfo().get()); audio && audio->duration())
            seconds = static_cast<double>(*audio->duration()) / 1000.0;
        return reads.transcribeAudio(std::move(bytes), seconds, mimeOf(event, "audio/ogg"));
    }
    default: {
        std::optional<QString> name;
        if (event.mediaInfo() && event.mediaInfo()->fileName())
            name = event.mediaInfo()->fileName();
        return reads.readDocument(std::move(bytes), DorvikRoomMessage::captionOf(event), name);
    }
    }
}

MediaModality modalityOf(const chat::ChatEvent& event)
{
    switch (event.contentType()) {
    case chat::ChatContentType::image: return MediaModality::image;
    case chat::ChatContentType::audio: return MediaModality::audio;
    default: return MediaModality::document;
    }
}

QString failureOf(const chat::ChatEvent& event)
{
    switch (event.contentType()) {
    case chat::ChatContentType::image:
        return QStringLiteral("This image could not be downloaded. Tell the user it is unavailable.");
    case chat::ChatContentType::audio:
        return QStringLiteral("This voice note could not be transcribed. Tell the user it is unavailable.");
    default: return QStringLiteral("This document could not be read. Tell the user it is unavailable.");
    }
}

} // namespace varnel_media_tools_local

std::optional<QString> VarnelMediaTools::kindOf(const chat::ChatEvent& event)
{
    switch (event.contentType()) {
    case chat::ChatContentType::image: return QStringLiteral("photos");
    case chat::ChatContentType::audio: return QStringLiteral("voice_notes");
    case chat::ChatContentType::file: return QStringLiteral("documents");
    default: return std::nullopt;
    }
}

Future<QString> VarnelMediaTools::read(VarnelMediaCache cache, VarnelMediaReads reads, chat::ChatEvent event)
{
    using namespace varnel_media_tools_local;
    // This check comes before the cache and the download, so messages with nothing to look inside
    // cost neither.
    if (!kindOf(event))
        co_return QString();
    Future<std::optional<QString>> known = cache.get(event);
    const std::optional<QString> held = co_await known;
    if (held)
        co_return *held;
    QString reading;
    try {
        // An unset download port is thrown into the handler below, so it gives the same sentence
        // as a failed download. An unset service port ends there too, as calling an empty
        // std::function throws.
        if (!reads.download)
            throw std::runtime_error("no download");
        Future<QByteArray> downloading = reads.download(event);
        QByteArray bytes = co_await downloading;
        Future<QString> asking = readNow(reads, event, std::move(bytes));
        reading = co_await asking;
    } catch (...) {
        co_return failureOf(event);
    }
    // An answer of nothing but whitespace counts as a failure. The trimming is for this test
    // alone; a good reading is returned as the service gave it.
    if (reading.trimmed().isEmpty())
        co_return failureOf(event);
    Future<void> keeping = cache.remember(event, modalityOf(event), reading);
    co_await keeping;
    co_return reading;
}

} // namespace pellum::dorvik::varnel
