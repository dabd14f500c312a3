#include "services/dorvik/varnel/tools/VarnelMediaTools.h"

#include "core/errors/Errors.h"
#include "core/utils/JsonSchema.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/media/ModelMedia.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikRoomMessage.h"
#include "services/files/models/AppFile.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>

namespace pellum::dorvik::varnel {
namespace varnel_media_tools_local {

using chat::ChatContentType;

const QString kImageUnsupported = QStringLiteral(
    "<system>This image cannot be read right now — the AI provider currently in use does not support image input. Tell "
    "the user you cannot see the image, and work from the message text instead.</system>");
const QString kVoiceUnsupported = QStringLiteral(
    "<system>This voice note cannot be transcribed right now — the AI provider currently in use does not support audio "
    "input. Tell the user you cannot listen to it, and work from the message text instead.</system>");
const QString kDocumentUnsupported = QStringLiteral(
    "<system>This document cannot be read right now — the AI provider currently in use does not support document "
    "input. Tell the user you cannot open it, and work from the message text instead.</system>");

QString ticked(const QString& text)
{
    return QLatin1Char('`') + text + QLatin1Char('`');
}

bool supports(const MediaModalities& support, MediaModality kind)
{
    return std::find(support.begin(), support.end(), kind) != support.end();
}

void show(const VarnelSetPreview& setPreview, const char* text)
{
    if (setPreview)
        setPreview(QString::fromUtf8(text));
}

Future<QByteArray> bytesOf(std::shared_ptr<files::AppFile> file)
{
    Future<std::shared_ptr<const QByteArray>> reading = file->bytes();
    const std::shared_ptr<const QByteArray> bytes = co_await reading;
    co_return *bytes;
}

std::optional<QString> fileNameOf(const chat::ChatEvent& event)
{
    if (event.mediaInfo() && event.mediaInfo()->fileName())
        return event.mediaInfo()->fileName();
    return std::nullopt;
}

//! The downloaded file, or the text that says why there is none.
struct Downloaded
{
    std::shared_ptr<files::AppFile> file;
    std::optional<QString> failure;
};

Future<Downloaded> download(VarnelMediaReads reads, chat::ChatEvent event, const char* what)
{
    Downloaded out;
    try {
        Future<std::shared_ptr<files::AppFile>> downloading = reads.download(event);
        out.file = co_await downloading;
    } catch (...) {
        out.failure = QStringLiteral("This %1 could not be opened: ").arg(QLatin1String(what))
                      + QString::fromStdString(errorText(std::current_exception()));
        co_return out;
    }
    if (!out.file)
        out.failure = QStringLiteral("This %1 could not be downloaded. Tell the user it is unavailable.").arg(QLatin1String(what));
    co_return out;
}

//! What every reading starts with: the provider in use takes \a kind (else \a unsupported),
//! then the file is downloaded while \a preview shows; with \a isKind, a file it refuses
//! is answered as "not a readable" \a readable.
Future<Downloaded> fetch(VarnelMediaReads reads, chat::ChatEvent event, MediaModality kind, QString unsupported,
                         VarnelSetPreview setPreview, const char* preview, const char* what,
                         bool (*isKind)(const files::AppFile&) = nullptr, const char* readable = "")
{
    Future<MediaModalities> asking = reads.mediaSupport();
    if (!supports(co_await asking, kind))
        co_return Downloaded{nullptr, std::move(unsupported)};
    show(setPreview, preview);
    Future<Downloaded> downloading = download(reads, event, what);
    Downloaded downloaded = co_await downloading;
    if (!downloaded.failure && isKind && !isKind(*downloaded.file))
        downloaded.failure = QStringLiteral("The file on message ") + ticked(event.id())
                             + QStringLiteral(" is not a readable %1.").arg(QLatin1String(readable));
    co_return downloaded;
}

template<typename File>
bool is(const files::AppFile& file)
{
    return dynamic_cast<const File*>(&file) != nullptr;
}

Future<QString> imageNow(VarnelMediaCache cache, chat::ChatEvent event, VarnelMediaReads reads, std::optional<QString> focus,
                         VarnelSetPreview setPreview)
{
    Future<Downloaded> downloading =
        fetch(reads, event, MediaModality::image, kImageUnsupported, setPreview, "Looking at the image...", "image",
              is<files::ImageFile>, "image");
    const Downloaded downloaded = co_await downloading;
    if (downloaded.failure)
        co_return *downloaded.failure;
    const auto image = std::static_pointer_cast<files::ImageFile>(downloaded.file);
    Future<std::shared_ptr<files::ImageFile>> preparing = reads.prepareImage(image);
    const std::shared_ptr<files::ImageFile> prepared = co_await preparing;
    const QString mime = bareMimeType(prepared->mimeType());
    if (!ModelMedia::isModelImageType(mime))
        co_return QStringLiteral("This image is a ") + mime
            + QStringLiteral(" file, which cannot be read. Tell the user the format is unsupported.");
    if (prepared->size() > VarnelMediaTools::kMaxBytes)
        co_return QStringLiteral("This image is too large to read (") + VarnelMediaTools::_megabytes(prepared->size())
            + QStringLiteral(" MB).");
    Future<QByteArray> reading = bytesOf(prepared);
    QByteArray bytes = co_await reading;
    QString description;
    try {
        Future<QString> describing = reads.describeImage(std::move(bytes), DorvikRoomMessage::captionOf(event), focus, mime);
        description = co_await describing;
    } catch (...) {
        co_return VarnelMediaTools::_mediaFailure(
            std::current_exception(), kImageUnsupported,
            QStringLiteral("This image could not be read right now. Tell the user, and work from the message text instead."));
    }
    Future<void> keeping = cache.put(event, MediaModality::image, description);
    co_await keeping;
    co_return description;
}

Future<QString> voiceNow(VarnelMediaCache cache, chat::ChatEvent event, VarnelMediaReads reads, std::optional<QString> hint,
                         VarnelSetPreview setPreview)
{
    Future<Downloaded> downloading = fetch(reads, event, MediaModality::audio, kVoiceUnsupported, setPreview,
                                           "Listening to the voice note...", "voice note", is<files::AudioFile>,
                                           "audio file");
    const Downloaded downloaded = co_await downloading;
    if (downloaded.failure)
        co_return *downloaded.failure;
    const auto audio = std::static_pointer_cast<files::AudioFile>(downloaded.file);
    Future<std::shared_ptr<files::AudioFile>> converting = VarnelMediaTools::_toSupportedAudio(reads, audio);
    const std::shared_ptr<files::AudioFile> supported = co_await converting;
    if (!supported)
        co_return QStringLiteral("This voice note is a ") + bareMimeType(audio->mimeType())
            + QStringLiteral(" file, which cannot be transcribed. Tell the user the format is unsupported.");
    // The remuxed copy holds the user's voice note in the clear: it goes when the reading ends.
    struct RemoveCopy
    {
        QString path;
        ~RemoveCopy()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } copy{supported->path() != audio->path() ? supported->path() : QString()};
    if (supported->size() > VarnelMediaTools::kMaxBytes)
        co_return QStringLiteral("This voice note is too long to transcribe (") + VarnelMediaTools::_megabytes(supported->size())
            + QStringLiteral(" MB).");
    const QString mime = ModelMedia::modelAudioType(supported->mimeType()).value_or(bareMimeType(supported->mimeType()));
    const double seconds = double(supported->duration().count()) / 1e6;
    Future<QByteArray> reading = bytesOf(supported);
    QByteArray bytes = co_await reading;
    QString transcript;
    try {
        Future<QString> transcribing = reads.transcribeAudio(std::move(bytes), seconds, hint, mime);
        transcript = co_await transcribing;
    } catch (...) {
        co_return VarnelMediaTools::_mediaFailure(std::current_exception(), kVoiceUnsupported,
                                                  QStringLiteral("This voice note could not be transcribed right now. Tell "
                                                                 "the user, and work from the message text instead."));
    }
    Future<void> keeping = cache.put(event, MediaModality::audio, transcript);
    co_await keeping;
    co_return transcript;
}

QString tooLargeDocument(qint64 size)
{
    return QStringLiteral("This document is too large to read (") + VarnelMediaTools::_megabytes(size)
           + QStringLiteral(" MB). Tell the user its size is beyond what you can open.");
}

Future<QString> documentNow(VarnelMediaCache cache, chat::ChatEvent event, VarnelMediaReads reads,
                            std::optional<QString> focus, VarnelSetPreview setPreview)
{
    // An answer about the file itself cannot change: it holds for the session.
    const auto forSession = [&cache, &event](QString text) -> Future<QString> {
        Future<void> keeping = cache.put(event, MediaModality::document, text, false);
        co_await keeping;
        co_return text;
    };
    const auto& info = event.mediaInfo();
    if (info && info->size() && *info->size() > VarnelMediaTools::kMaxBytes)
        co_return co_await forSession(tooLargeDocument(*info->size()));
    Future<Downloaded> downloading = fetch(reads, event, MediaModality::document, kDocumentUnsupported, setPreview,
                                           "Reading the document...", "document");
    const Downloaded downloaded = co_await downloading;
    if (downloaded.failure)
        co_return *downloaded.failure;
    if (!std::dynamic_pointer_cast<files::PdfFile>(downloaded.file)) {
        const QString mime = downloaded.file ? bareMimeType(downloaded.file->mimeType()) : QStringLiteral("unrecognised");
        co_return co_await forSession(QStringLiteral("The file on message ") + ticked(event.id()) + QStringLiteral(" is a ")
                                      + mime
                                      + QStringLiteral(" file, not a PDF. Only PDFs can be read — tell the user this one "
                                                       "cannot be opened."));
    }
    Future<int> counting = reads.pdfPageCount(downloaded.file->path());
    const int pages = co_await counting;
    if (pages < 1)
        co_return co_await forSession(QStringLiteral("This PDF could not be opened — it may be password-protected or "
                                                     "damaged. Tell the user it cannot be read, and work from the message "
                                                     "text instead."));
    if (pages > VarnelMediaTools::kMaxPages)
        co_return co_await forSession(
            QStringLiteral("This PDF is %1 pages long, over the %2-page limit, so it was not read. Tell the user how long it "
                           "is and that it is too large for you to go through. Reading it again will not help — do not "
                           "call this tool on it a second time.")
                .arg(pages)
                .arg(VarnelMediaTools::kMaxPages));
    Future<QByteArray> reading = bytesOf(downloaded.file);
    QByteArray bytes = co_await reading;
    if (bytes.size() > VarnelMediaTools::kMaxBytes)
        co_return co_await forSession(tooLargeDocument(bytes.size()));
    QString contents;
    try {
        Future<QString> asked =
            reads.readDocument(std::move(bytes), DorvikRoomMessage::captionOf(event), fileNameOf(event), focus, pages);
        contents = co_await asked;
    } catch (...) {
        co_return VarnelMediaTools::_mediaFailure(
            std::current_exception(), kDocumentUnsupported,
            QStringLiteral("This document could not be read right now. Tell the user, and work from the message text "
                           "instead."));
    }
    Future<void> keeping = cache.put(event, MediaModality::document, contents);
    co_await keeping;
    co_return contents;
}

using Procedure = Future<QString> (*)(VarnelMediaCache, chat::ChatEvent, VarnelMediaReads, std::optional<QString>,
                                      VarnelSetPreview);

//! The cache's reading when it holds one, else the kind's reading, once per file.
Future<QString> throughCache(VarnelMediaCache cache, chat::ChatEvent event, VarnelMediaReads reads,
                             std::optional<QString> extra, VarnelSetPreview setPreview, Procedure procedure)
{
    Future<std::optional<QString>> known = cache.get(event);
    if (std::optional<QString> held = co_await known)
        co_return *held;
    Future<QString> reading = cache.singleFlight(event, [cache, event, reads, extra, setPreview, procedure] {
        return procedure(cache, event, reads, extra, setPreview);
    });
    co_return co_await reading;
}

struct ToolSpec
{
    const char* description;
    const char* idDescription;
    const char* extraKey;
    const char* extraDescription;
    ChatContentType allowed;
    const char* wanted;
    Procedure procedure;
};

const ToolSpec kImageTool{
    "LOOK at an image in a chat message and get back a written description of it, including every piece of text "
    "visible in it. Call it whenever an <image> appears in a message and what it shows could matter: you cannot see "
    "images, and the filename in the transcript tells you nothing about the contents. Each image is read once and the "
    "same description is returned on every later call, so do not call it again for the same image.",
    "The `id` attribute of the <chat_message> containing the image.",
    "focus",
    "Optional. What to pay particular attention to, e.g. \"read the price and the model number off the label\". Only "
    "applies the first time an image is read; the description is reused after that.",
    ChatContentType::image,
    "an image",
    imageNow};

const ToolSpec kVoiceTool{
    "LISTEN to a voice note in a chat message and get back a transcript of what was said, in the language it was "
    "spoken. Call it whenever a <voice_note> appears in a message: you cannot hear it, and voice notes routinely carry "
    "the details the user is asking about. Each voice note is transcribed once and the same transcript is returned on "
    "every later call, so do not call it again for the same voice note.",
    "The `id` attribute of the <chat_message> containing the voice note.",
    "hint",
    "Optional. Names, places or terms likely to come up, so they are spelled correctly in the transcript. Only applies "
    "the first time a voice note is transcribed; the transcript is reused after that.",
    ChatContentType::audio,
    "a voice note",
    voiceNow};

const ToolSpec kDocumentTool{
    "READ a PDF attached to a chat message and get back everything it contains — its text, its tables, and the "
    "figures, dates and reference numbers on it. Call it whenever a <document> appears in a message and what it says "
    "could matter: the file name tells you nothing about the contents. Only PDFs can be read — other file types report "
    "back that they cannot be opened. Each document is read once and the same contents are returned on every later "
    "call, so do not call it again for the same document.",
    "The `id` attribute of the <chat_message> containing the document.",
    "focus",
    "Optional. What to pay particular attention to, e.g. \"the line items and the total\". Only applies the first time "
    "a document is read; the contents are reused after that.",
    ChatContentType::file,
    "a document",
    documentNow};

Future<ToolAnswer> runTool(VarnelMediaCache cache, VarnelMediaReads reads, std::shared_ptr<DorvikMessageRegistry> registry,
                           const ToolSpec* spec, std::optional<Json> arguments, ToolPreviewCallback preview,
                           std::shared_ptr<DorvikLlmConversation> conversation)
{
    const Json args = arguments.value_or(Json::object());
    const QString id = args.contains("message_id") && args["message_id"].is_string()
                           ? QString::fromStdString(args["message_id"].get<std::string>())
                           : QString();
    std::optional<QString> extra;
    if (args.contains(spec->extraKey) && args[spec->extraKey].is_string()) {
        const QString given = QString::fromStdString(args[spec->extraKey].get<std::string>()).trimmed();
        if (!given.isEmpty())
            extra = given;
    }
    const DorvikMessageRegistry none;
    if (!conversation)
        conversation = DorvikLlmConversation::withSystemPrompt(std::string());
    const chat::ChatEventPtr event =
        VarnelMediaTools::_resolveEvent(*conversation, registry ? *registry : none, id, {spec->allowed}, spec->wanted);
    VarnelSetPreview setPreview;
    if (preview)
        setPreview = [preview](const QString& text) { preview(text.toStdString(), std::nullopt); };
    Future<QString> reading = throughCache(cache, *event, reads, extra, setPreview, spec->procedure);
    const QString text = co_await reading;
    co_return ToolAnswer{text.toStdString(), {}};
}

DorvikLlmTool toolOf(const std::string& name, const ToolSpec& spec, VarnelMediaCache cache, VarnelMediaReads reads,
                     std::shared_ptr<DorvikMessageRegistry> registry)
{
    using Type = utils::JsonParameterType;
    using utils::JsonSchema;
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"message_id", JsonSchema(Type::String, JsonSchema::Fields().withDescription(spec.idDescription).withRequired())},
        {spec.extraKey, JsonSchema(Type::String, JsonSchema::Fields().withDescription(spec.extraDescription))},
    };
    return DorvikLlmTool(
        name, spec.description,
        [cache, reads, registry, spec = &spec](const std::string&, const std::optional<Json>& arguments,
                                               const ToolPreviewCallback& preview,
                                               const std::shared_ptr<DorvikLlmConversation>& conversation) {
            return runTool(cache, reads, registry, spec, arguments, preview, conversation);
        },
        std::move(options));
}

} // namespace varnel_media_tools_local

namespace vm = varnel_media_tools_local;

Future<std::shared_ptr<files::AudioFile>> VarnelMediaTools::_toSupportedAudio(VarnelMediaReads reads,
                                                                            std::shared_ptr<files::AudioFile> audio)
{
    if (ModelMedia::modelAudioType(audio->mimeType()))
        return Future<std::shared_ptr<files::AudioFile>>::ready(std::move(audio));
    return reads.remuxAudio(std::move(audio));
}

QString VarnelMediaTools::_megabytes(qint64 bytes)
{
    return ModelMedia::megabytes(bytes);
}

QString VarnelMediaTools::_mediaFailure(std::exception_ptr error, const QString& unsupported, const QString& other)
{
    try {
        std::rethrow_exception(error);
    } catch (const RetryExhaustedException& retried) {
        return retried.lastError() ? _mediaFailure(retried.lastError(), unsupported, other) : other;
    } catch (const UnsupportedMediaException&) {
        return unsupported;
    } catch (const ProviderException& provider) {
        return provider.statusCode() == 415 ? unsupported : other;
    } catch (...) {
        return other;
    }
}

chat::ChatEventPtr VarnelMediaTools::_resolveEvent(const DorvikLlmConversation& conversation,
                                                   const DorvikMessageRegistry& registry, const QString& id,
                                                   const std::set<chat::ChatContentType>& allowed, const std::string& wanted)
{
    const chat::ChatEventPtr event = DorvikRoomMessageExtended::findEvent(conversation, id, registry);
    if (!event) {
        const std::vector<QString> ids = DorvikRoomMessageExtended::availableIds(conversation, registry);
        const QString available = ids.empty() ? QStringLiteral("none — attach chat messages, or pull them with a chat tool first")
                                              : QStringList(ids.begin(), ids.end()).join(QStringLiteral(", "));
        throw ToolValidationException({("No chat message with id " + vm::ticked(id)
                                        + " is in this conversation. Available ids: " + available)
                                           .toStdString()});
    }
    if (!allowed.count(event->contentType()))
        throw ToolValidationException({("Chat message " + vm::ticked(id) + " is a " + chat::storageString(event->contentType())
                                        + " message, not ")
                                           .toStdString()
                                       + wanted + "."});
    return event;
}

Future<QString> VarnelMediaTools::readImage(VarnelMediaCache cache, chat::ChatEvent event, VarnelMediaReads reads,
                                            std::optional<QString> focus, VarnelSetPreview setPreview)
{
    return vm::throughCache(std::move(cache), std::move(event), std::move(reads), std::move(focus), std::move(setPreview),
                            vm::imageNow);
}

Future<QString> VarnelMediaTools::readVoiceNote(VarnelMediaCache cache, chat::ChatEvent event, VarnelMediaReads reads,
                                                std::optional<QString> hint, VarnelSetPreview setPreview)
{
    return vm::throughCache(std::move(cache), std::move(event), std::move(reads), std::move(hint), std::move(setPreview),
                            vm::voiceNow);
}

Future<QString> VarnelMediaTools::readDocumentText(VarnelMediaCache cache, chat::ChatEvent event, VarnelMediaReads reads,
                                                   std::optional<QString> focus, VarnelSetPreview setPreview)
{
    return vm::throughCache(std::move(cache), std::move(event), std::move(reads), std::move(focus), std::move(setPreview),
                            vm::documentNow);
}

DorvikLlmTool VarnelMediaTools::describeImage(VarnelMediaCache cache, VarnelMediaReads reads, const std::string& name,
                                              std::shared_ptr<DorvikMessageRegistry> registry)
{
    return vm::toolOf(name, vm::kImageTool, std::move(cache), std::move(reads), std::move(registry));
}

DorvikLlmTool VarnelMediaTools::transcribeVoiceNote(VarnelMediaCache cache, VarnelMediaReads reads, const std::string& name,
                                                    std::shared_ptr<DorvikMessageRegistry> registry)
{
    return vm::toolOf(name, vm::kVoiceTool, std::move(cache), std::move(reads), std::move(registry));
}

DorvikLlmTool VarnelMediaTools::readDocument(VarnelMediaCache cache, VarnelMediaReads reads, const std::string& name,
                                             std::shared_ptr<DorvikMessageRegistry> registry)
{
    return vm::toolOf(name, vm::kDocumentTool, std::move(cache), std::move(reads), std::move(registry));
}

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
    switch (event.contentType()) {
    case chat::ChatContentType::image: return readImage(std::move(cache), std::move(event), std::move(reads));
    case chat::ChatContentType::audio: return readVoiceNote(std::move(cache), std::move(event), std::move(reads));
    case chat::ChatContentType::file: return readDocumentText(std::move(cache), std::move(event), std::move(reads));
    default: return Future<QString>::ready(QString());
    }
}

} // namespace pellum::dorvik::varnel
