#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatContentType.h"
#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/models/MediaModality.h"
#include "services/dorvik/varnel/VarnelMediaCache.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace pellum::files {
class AppFile;
class AudioFile;
class ImageFile;
} // namespace pellum::files

namespace pellum::dorvik::varnel {

//! \brief What the assistant's media readings reach: the download of a message's medium,
//! the media library's preparation of images, voice notes and PDFs, and the AI service's
//! media support and three readings. All are required.
struct VarnelMediaReads
{
    //! \a event's medium downloaded to this device (stopped past 12 MiB), its kind detected
    //! from its content; null when it could not be downloaded. Other failures raise.
    std::function<Future<std::shared_ptr<files::AppFile>>(chat::ChatEvent event)> download;
    //! The kinds the model provider in use accepts.
    std::function<Future<MediaModalities>()> mediaSupport;
    //! A JPEG copy within 1024 x 1024 (SVG and GIF as they are).
    std::function<Future<std::shared_ptr<files::ImageFile>>(std::shared_ptr<files::ImageFile> image)> prepareImage;
    //! An Ogg remux of \a audio, without re-encoding, in the temporary folder; none when
    //! the remux fails or its result does not read as audio.
    std::function<Future<std::shared_ptr<files::AudioFile>>(std::shared_ptr<files::AudioFile> audio)> remuxAudio;
    //! The pages of the PDF at a path; -1 on any error.
    std::function<Future<int>(QString path)> pdfPageCount;
    std::function<Future<QString>(QByteArray bytes, std::optional<QString> caption, std::optional<QString> focus,
                                  QString mimeType)>
        describeImage;
    std::function<Future<QString>(QByteArray bytes, double seconds, std::optional<QString> hint, QString mimeType)>
        transcribeAudio;
    std::function<Future<QString>(QByteArray bytes, std::optional<QString> caption, std::optional<QString> fileName,
                                  std::optional<QString> focus, int pageCount)>
        readDocument;
};

//! Shows one progress text of the reading under way.
using VarnelSetPreview = std::function<void(const QString& text)>;

//! \brief The assistant's looks inside chat media: describe_image, transcribe_voice_note
//! and read_document, and the readings behind them, which the design research shares.
//!
//! A file is read once per cache: a reading the cache holds is answered at once, and a
//! second call while one runs waits for it. What the model made of a file is kept in the
//! session and in the table; an answer about the file that cannot change (a document too
//! large, not a PDF, unopenable or too long) in the session only; any other failure
//! nowhere, so a later call tries again. UI thread only.
class VarnelMediaTools
{
public:
    VarnelMediaTools() = delete;

    //! The size of the largest file given to the model, and the longest PDF.
    static constexpr qint64 kMaxBytes = 12'582'912;
    static constexpr int kMaxPages = 20;

    static DorvikLlmTool describeImage(VarnelMediaCache cache, VarnelMediaReads reads, const std::string& name,
                                       std::shared_ptr<DorvikMessageRegistry> registry);
    static DorvikLlmTool transcribeVoiceNote(VarnelMediaCache cache, VarnelMediaReads reads, const std::string& name,
                                             std::shared_ptr<DorvikMessageRegistry> registry);
    static DorvikLlmTool readDocument(VarnelMediaCache cache, VarnelMediaReads reads, const std::string& name,
                                      std::shared_ptr<DorvikMessageRegistry> registry);

    static Future<QString> readImage(VarnelMediaCache cache, chat::ChatEvent event, VarnelMediaReads reads,
                                     std::optional<QString> focus = std::nullopt, VarnelSetPreview setPreview = {});
    static Future<QString> readVoiceNote(VarnelMediaCache cache, chat::ChatEvent event, VarnelMediaReads reads,
                                         std::optional<QString> hint = std::nullopt, VarnelSetPreview setPreview = {});
    static Future<QString> readDocumentText(VarnelMediaCache cache, chat::ChatEvent event, VarnelMediaReads reads,
                                            std::optional<QString> focus = std::nullopt, VarnelSetPreview setPreview = {});

    //! The kind look_at files \a event's medium under: "photos", "voice_notes" or
    //! "documents"; none for a message without a file to look inside (a text, a video).
    static std::optional<QString> kindOf(const chat::ChatEvent& event);
    //! The reading of \a event's medium by the reader of its kind; an empty text for a
    //! message without a file to look inside.
    static Future<QString> read(VarnelMediaCache cache, VarnelMediaReads reads, chat::ChatEvent event);

    //! The event \a id names in \a conversation or \a registry; fails validation when none
    //! does, or when its kind is not among \a allowed (\a wanted names the kind).
    static chat::ChatEventPtr _resolveEvent(const DorvikLlmConversation& conversation,
                                            const DorvikMessageRegistry& registry, const QString& id,
                                            const std::set<chat::ChatContentType>& allowed, const std::string& wanted);
    //! \a audio when its container is one the model takes, else the remux \a reads makes of
    //! it (none when that fails).
    static Future<std::shared_ptr<files::AudioFile>> _toSupportedAudio(VarnelMediaReads reads,
                                                                      std::shared_ptr<files::AudioFile> audio);
    //! \a bytes in mebibytes with one decimal: 12,990,000 is "12.4".
    static QString _megabytes(qint64 bytes);
    //! \a unsupported when \a error (or the last attempt of a retried call) says the provider
    //! does not take the medium, \a other for any other failure.
    static QString _mediaFailure(std::exception_ptr error, const QString& unsupported, const QString& other);
};

} // namespace pellum::dorvik::varnel
