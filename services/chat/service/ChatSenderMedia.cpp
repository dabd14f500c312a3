// Attachments: per-room file rules, re-encoding, the local echo written before the upload,
// encryption in encrypted rooms and voice notes.
#include "services/chat/service/ChatSender.h"

#include "corelink/NativeCoreApi.h"
#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/async/SequentialLock.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/api/MatrixApi.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/data/tables/ChatEventWriteDataAccess.h"
#include "services/chat/data/tables/ChatRoomWriteDataAccess.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/models/RoomSpec.h"
#include "services/chat/service/ChatSendSupport.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatSender_p.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/RecordedVoiceNote.h"
#include "services/files/paths/FilePaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUuid>

namespace pellum::chat {

namespace {

// Serves both as the transaction id of an attachment and as the base name of temporary files, so
// parallel sends do not write to each other's output.
QString newMediaTransactionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

ChatContentType contentTypeFor(const files::AppFile& file)
{
    switch (file.kind()) {
    case files::FileType::image:
        return ChatContentType::image;
    case files::FileType::video:
        return ChatContentType::video;
    case files::FileType::audio:
        return ChatContentType::audio;
    default:
        return ChatContentType::file;
    }
}

// The extra keys follow the object's class, not its kind(); a file of another class carries only
// its type and size. Durations are in milliseconds, and the size is a double because JSON numbers
// are stored that way.
QJsonObject infoMapFor(const files::AppFile& file)
{
    QJsonObject info{{QStringLiteral("mimetype"), file.mimeType()}, {QStringLiteral("size"), double(file.size())}};
    if (const auto* image = dynamic_cast<const files::ImageFile*>(&file)) {
        info.insert(QStringLiteral("w"), image->width());
        info.insert(QStringLiteral("h"), image->height());
    } else if (const auto* video = dynamic_cast<const files::VideoFile*>(&file)) {
        info.insert(QStringLiteral("w"), video->width());
        info.insert(QStringLiteral("h"), video->height());
        info.insert(QStringLiteral("duration"),
                    double(std::chrono::duration_cast<std::chrono::milliseconds>(video->duration()).count()));
    } else if (const auto* audio = dynamic_cast<const files::AudioFile*>(&file)) {
        info.insert(QStringLiteral("duration"),
                    double(std::chrono::duration_cast<std::chrono::milliseconds>(audio->duration()).count()));
    }
    return info;
}

//! The localpart of a Matrix user id without its at-signs.
QString localpartOf(const QString& userId)
{
    return userId.section(QLatin1Char(':'), 0, 0).remove(QLatin1Char('@'));
}

// The result of the removal is dropped on purpose: a leftover temporary file must not turn a
// finished send into a failed one.
void removeQuietly(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

// Reads on a worker so that a large file does not block the calling thread; a file that cannot be
// opened throws with the system's reason.
Future<QByteArray> readFile(QString path)
{
    return async::runOnWorker([path]() {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw RecoverableError("Could not read " + path.toStdString() + ": " + file.errorString().toStdString());
        return file.readAll();
    });
}

} // namespace

//! An attachment's place in its room's queue: the queued hand-over waits for the media
//! (or its failure), then sends what the attachment filled in by then.
struct ChatSender::SendSlot
{
    // Shared with the queued operation, which holds it strongly, while the slot itself is held
    // there only weakly. What sendMedia writes here is seen by that operation.
    std::shared_ptr<SendArgs> args = std::make_shared<SendArgs>();
    QString body;
    QString kind;
    // The queued operation waits on this, so it must be completed on every path, by the upload's
    // outcome or by abandon; otherwise the room's later sends stay blocked.
    Completer<corelink::chat::MediaContent> media;
    Future<void> queued;

    //! Releases the queue with \a error when the attachment ends before its upload.
    void abandon(const std::exception_ptr& error)
    {
        // May be called again for the same send: sendMedia abandons on an early failure and its
        // caller does so once more, and after a failed upload the completer already holds that
        // error.
        if (!media.isCompleted())
            media.completeError(error);
        // After an early failure nobody awaits this future, so the empty handler takes note of its
        // end.
        queued.onComplete([] {});
    }
};

//! One attachment on its way: what the echo, the upload and the hand-over need.
struct ChatSender::MediaSend
{
    // May be null; sendMedia then takes a place in the queue itself, at that later moment.
    std::shared_ptr<SendSlot> slot;
    // The content in memory. Both the local copy and the upload are made from it, so the source
    // file is not read again.
    QByteArray bytes;
    ChatContentType contentType = ChatContentType::file;
    QString fileName;
    QJsonObject info;
    QString mimeType;
    UploadProgress onUpload;
    std::optional<QString> replyToEventId;
    QString roomId;
    // Becomes the message body; a voice note leaves it empty.
    QString caption;
    // Extra keys for the event content. They go to the core with the message and also into the
    // echo's metadata.
    QJsonObject contentExtras;
};

// Clearing the flag makes the next sendPorts() fill the gaps of the new set; without it, unset
// ports would stay empty functions and throw when called.
void ChatSender::setSendPorts(ChatSendPorts ports)
{
    m_sendPorts = std::move(ports);
    m_sendPortsResolved = false;
}

// Fills the unset ports once, at first use, and hands out the member itself. Ports that were given
// are left as they are.
const ChatSendPorts& ChatSender::sendPorts()
{
    if (m_sendPortsResolved)
        return m_sendPorts;
    m_sendPortsResolved = true;
    auto& p = m_sendPorts;
    // The program gives the media library's calls; without them a send that re-encodes or
    // detects a file fails as it would with the library missing.
    const files::MediaCalls none;
    if (!p.imageCompress)
        p.imageCompress = [none](QString input, QString output, int quality, int maxWidth, int maxHeight) {
            return none.imageCompress(std::move(input), std::move(output), quality, maxWidth, maxHeight);
        };
    if (!p.videoCompress)
        p.videoCompress = [none](QString input, QString output) { return none.videoCompress(std::move(input), std::move(output)); };
    if (!p.audioRemux)
        p.audioRemux = [none](QString input, QString output) { return none.audioRemux(std::move(input), std::move(output)); };
    if (!p.fileFromPath)
        p.fileFromPath = [none](QString path, QString name) { return files::AppFile::fromFile(none, std::move(path), std::move(name)); };
    // The program gives the folders from its file roots; without them a send that needs
    // one fails as it would before the roots are known.
    if (!p.roomFolder)
        p.roomFolder = [](const QString&) -> QString { throw StateError("ChatSender: no file roots were given"); };
    if (!p.temporaryFolder)
        p.temporaryFolder = []() -> QString { throw StateError("ChatSender: no file roots were given"); };
    // Unlike the two folders above, this one has a working default, so a voice note can be remuxed
    // without any file roots.
    if (!p.systemTemporaryFolder)
        p.systemTemporaryFolder = [] { return QDir::tempPath(); };
    return m_sendPorts;
}

void ChatSender::validateFile(const FileTypeConfig* rule, const QString& mimeType, std::int64_t size)
{
    sending::validateFile(rule, mimeType, size);
}

// Null means the room has no rule for this kind, and the callers read that differently:
// validateFile lets the file pass, supportsCaption says no, and transcodeForRoom leaves the file
// alone.
std::shared_ptr<const FileTypeConfig> ChatSender::fileConfigFor(const ChatRoom& room, const files::AppFile& file) const
{
    const auto& rules = room.roomSpec().file();
    switch (file.kind()) {
    case files::FileType::image:
        return rules.image;
    case files::FileType::video:
        return rules.video;
    case files::FileType::audio:
        return rules.audio;
    default:
        return rules.file;
    }
}

bool ChatSender::supportsCaption(const ChatRoom& room, const files::AppFile& file) const
{
    const auto rule = fileConfigFor(room, file);
    return rule && rule->caption;
}

// Returns the same pointer when no copy was made, which is how sendAttachment tells whether there
// is a temporary file to delete.
Future<std::shared_ptr<files::AppFile>> ChatSender::transcodeForRoom(ChatRoom room, std::shared_ptr<files::AppFile> file)
{
    const auto kind = file->kind();
    if (kind != files::FileType::image && kind != files::FileType::video)
        co_return file;
    const auto rule = fileConfigFor(room, *file);
    // Re-encoding happens only when the room would refuse the file for its type or its size. The
    // result is not measured here; sendAttachment validates whatever comes back.
    if (!rule || (sending::supportOf(*rule, file->mimeType()) > -2 && file->size() <= rule->maxSize))
        co_return file;
    // A GIF goes through the video path and becomes an .mp4, since a .jpg would keep just a still
    // picture. The cast relies on kind() being image only for an ImageFile.
    const bool gif = kind == files::FileType::image
        && static_cast<const files::ImageFile&>(*file).container() == files::ImageContainer::gif;
    Future<std::shared_ptr<files::AppFile>> made = transcode(file, kind == files::FileType::video || gif);
    co_return co_await made;
}

// Falls back to the original file when the encoder or the detection of its output fails, so the
// room's own rule then decides with its own message.
Future<std::shared_ptr<files::AppFile>> ChatSender::transcode(std::shared_ptr<files::AppFile> file, bool toVideo)
{
    const auto& ports = sendPorts();
    const QString extension = toVideo ? QStringLiteral(".mp4") : QStringLiteral(".jpg");
    // The folder is asked for outside the try: when it is not available the send fails instead of
    // falling back to the original.
    const QString output = QDir(ports.temporaryFolder()).filePath(newMediaTransactionId() + extension);
    try {
        // Images are written with quality 85 and at most 2048 by 2048.
        Future<int> run = toVideo ? ports.videoCompress(file->path(), output)
                                  : ports.imageCompress(file->path(), output, 85, 2048, 2048);
        const int code = co_await run;
        const QFileInfo made(output);
        // A zero code alone is not enough; a missing or empty output also counts as a failed run.
        if (code != 0 || !made.exists() || made.size() == 0) {
            removeQuietly(output);
            co_return file;
        }
        // Only the last suffix is replaced: "trip.day1.mov" becomes "trip.day1.mp4". The name
        // shown thus stays the user's, while the path has a generated one.
        const QString name = QFileInfo(file->name()).completeBaseName() + extension;
        Future<std::shared_ptr<files::AppFile>> detected = ports.fileFromPath(output, name);
        co_return co_await detected;
    } catch (...) {
        qCCritical(lcChatService).noquote()
            << logging::text(toVideo ? "CHAT SERVICE: video transcode failed" : "CHAT SERVICE: image transcode failed",
                             std::current_exception());
    }
    // Reached only after an exception, which may have left a partial or undetected output behind.
    removeQuietly(output);
    co_return file;
}

// Splits an attachment in two: its place in the room's order is fixed now, its content comes later
// through the slot. Whoever reserves must either complete the media or abandon the slot.
std::shared_ptr<ChatSender::SendSlot> ChatSender::reserveSend(const QString& roomId)
{
    auto slot = std::make_shared<SendSlot>();
    Future<corelink::chat::MediaContent> media = slot->media.future();
    std::weak_ptr<SendSlot> weak = slot;
    auto args = slot->args;
    // Once its turn comes, this operation sits at the head of the room's queue until the media
    // arrives. A text sent during a long upload waits behind it, so messages keep the order in
    // which they were sent.
    slot->queued = queueFor(roomId).run([this, media, args, roomId, weak]() -> Future<void> {
        // An error given to the completer is thrown here, before sendMessage, so a failed
        // attachment frees the queue and hands nothing to the core.
        args->media = co_await media;
        // The body and kind are read only after the media has arrived, because they are still
        // empty when the place is reserved. The strong reference then keeps the slot alive during
        // the hand-over.
        const auto held = weak.lock();
        if (!held)
            throw StateError("The attachment's send ended before its hand-over");
        Future<QString> sent = sendMessage(held->body, held->kind, roomId, args);
        co_await sent;
    });
    return slot;
}

Future<void> ChatSender::sendAttachment(ChatRoom room, QString caption, std::shared_ptr<files::AppFile> file,
                                         UploadProgress onUpload, std::optional<QString> replyToEventId)
{
    // The room's place is taken at the call: a text sent after this waits for it.
    const auto slot = reserveSend(room.id());
    std::shared_ptr<files::AppFile> toSend = file;
    std::exception_ptr failure;
    // A failure here is kept and thrown again inside the next try, so one clean-up below serves
    // both stages.
    try {
        Future<std::shared_ptr<files::AppFile>> transcoded = transcodeForRoom(room, file);
        toSend = co_await transcoded;
    } catch (...) {
        failure = std::current_exception();
    }
    // Pointers are compared, not paths: only a copy made by transcode is deleted later, never the
    // user's own file.
    const bool madeCopy = toSend.get() != file.get();
    try {
        if (failure)
            std::rethrow_exception(failure);
        const auto rule = fileConfigFor(room, *toSend);
        // Measures the file that will really be sent: a video too large at first passes when its
        // re-encoded copy fits.
        validateFile(rule.get(), toSend->mimeType(), toSend->size());
        Future<std::shared_ptr<const QByteArray>> read = toSend->bytes();
        const auto bytes = co_await read;
        auto send = std::make_shared<MediaSend>();
        send->bytes = *bytes;
        send->contentType = contentTypeFor(*toSend);
        send->fileName = toSend->name();
        send->info = infoMapFor(*toSend);
        send->mimeType = toSend->mimeType();
        send->onUpload = onUpload;
        send->replyToEventId = replyToEventId;
        send->roomId = room.id();
        send->caption = caption;
        send->slot = slot;
        Future<void> sent = sendMedia(send);
        co_await sent;
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before the rethrow, or the reserved place would wait for media that never comes.
    if (failure)
        slot->abandon(failure);
    if (madeCopy)
        removeQuietly(toSend->path());
    if (failure)
        std::rethrow_exception(failure);
}

// Sends a recording as OGG where it can: another container is remuxed first, and if that fails the
// recording goes out as it is, under its own type.
Future<void> ChatSender::sendVoiceNote(ChatRoom room, files::RecordedVoiceNote note, UploadProgress onUpload,
                                        std::optional<QString> replyToEventId)
{
    const auto rule = room.roomSpec().file().audio;
    // Checked before a place is reserved, so a missing recording leaves the room's queue
    // untouched.
    if (!QFileInfo::exists(note.path))
        throw RecoverableError("Audio file not found");
    const auto slot = reserveSend(room.id());
    QString mimeType = note.mimeType;
    QString fileName = note.fileName;
    std::optional<QString> oggCopy;
    if (!note.path.endsWith(QLatin1String(".ogg"))) {
        const QString output = QDir(sendPorts().systemTemporaryFolder()).filePath(newMediaTransactionId() + QStringLiteral(".ogg"));
        int code = -1;
        try {
            Future<int> remux = sendPorts().audioRemux(note.path, output);
            // A non-zero code and an exception are treated alike; both lead to the fallback on the
            // raw recording.
            code = co_await remux;
        } catch (...) {
            code = -1;
        }
        if (code == 0 && QFileInfo::exists(output)) {
            oggCopy = output;
            // From here the type, name and bytes are those of the copy. They must change together,
            // or the event would describe another file than the one uploaded.
            fileName = QFileInfo(output).fileName();
            mimeType = QStringLiteral("audio/ogg; codecs=opus");
        } else {
            qCInfo(lcChatService).noquote()
                << logging::text("Failed to transcode audio to OGG before sending, using raw bytes");
            removeQuietly(output);
        }
    }
    std::exception_ptr failure;
    try {
        Future<QByteArray> read = readFile(oggCopy.value_or(note.path));
        const QByteArray bytes = co_await read;
        // The remuxed copy is measured by its own bytes, since the size noted at recording belongs
        // to the other container.
        const std::int64_t size = oggCopy ? bytes.size() : note.size;
        validateFile(rule.get(), mimeType, size);
        QJsonArray waveform;
        for (int level : note.waveform)
            waveform.append(level);
        const double duration = double(note.duration.count());
        auto send = std::make_shared<MediaSend>();
        send->bytes = bytes;
        send->contentType = ChatContentType::audio;
        send->fileName = fileName;
        send->info = QJsonObject{{QStringLiteral("mimetype"), mimeType},
                                 {QStringLiteral("duration"), duration},
                                 {QStringLiteral("size"), double(size)},
                                 {QStringLiteral("waveform"), waveform}};
        send->contentExtras.insert(QStringLiteral("org.matrix.msc1767.audio"),
                                   QJsonObject{{QStringLiteral("duration"), duration}, {QStringLiteral("waveform"), waveform}});
        // The key's mere presence marks a voice message, hence the empty object. A raw recording
        // of type "audio/mp4" goes without it and is sent as ordinary audio.
        if (mimeType.contains(QLatin1String("ogg")))
            send->contentExtras.insert(QStringLiteral("org.matrix.msc3245.voice"), QJsonObject());
        send->mimeType = mimeType;
        send->onUpload = onUpload;
        send->replyToEventId = replyToEventId;
        send->roomId = room.id();
        send->slot = slot;
        Future<void> sent = sendMedia(send);
        co_await sent;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        slot->abandon(failure);
    // Removes only the copy made here; the original recording stays. A failed removal is logged
    // and does not change the outcome of the send.
    if (oggCopy) {
        QFile copy(*oggCopy);
        if (copy.exists() && !copy.remove())
            qCInfo(lcChatService).noquote()
                << logging::text("Failed to delete temporary OGG file: " + copy.errorString().toStdString());
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Carries an attachment through its stages: fill the slot, keep a local copy, write the echo,
// start the upload, then wait for the queued hand-over. Failures before the upload are undone
// here; those of the upload are reported and marked by upload().
Future<void> ChatSender::sendMedia(std::shared_ptr<MediaSend> send)
{
    // Asked first, so that a throw here leaves no entry in the maps below to take back.
    const QString userId = requireUserId();
    const QDateTime startedWall = QDateTime::currentDateTimeUtc();
    const QString txnId = newMediaTransactionId();
    const QString roomId = send->roomId;
    const QString kind = storageString(send->contentType);
    // Two times are kept: this one to measure how long the send takes, startedWall for the stored
    // row. The entry is erased here on an early failure, by upload() on a failed upload, and is
    // left in place by this method otherwise.
    m_watchedSends.insert_or_assign(txnId, WatchedSend{roomId, async::Clock::now(), kind, std::nullopt, false, std::nullopt});

    // The room's place in its queue was taken when the send began (or is taken now): a
    // text sent after this attachment waits for it, however long the upload takes.
    const auto slot = send->slot ? send->slot : reserveSend(roomId);
    const QString caption = send->caption;
    slot->body = caption;
    slot->kind = kind;
    slot->args->replyToEventId = send->replyToEventId;
    // The same id names the echo and goes with the hand-over, which ties the core's message to the
    // row already on screen.
    slot->args->existingTxnId = txnId;
    slot->args->contentExtras = send->contentExtras;
    Future<void> queued = slot->queued;
    // Every way out of this method below must erase this again, or a sync start would keep passing
    // over the message.
    m_sendsInFlight.insert(txnId);

    std::exception_ptr failure;
    QString localPath;
    QJsonObject info = send->info;
    // Added to a copy of the info, which then goes into both the echo and the uploaded message.
    info.insert(QStringLiteral("fileName"), send->fileName);
    try {
        const QString folder = sendPorts().roomFolder(roomId);
        if (!QDir().mkpath(folder))
            throw RecoverableError("Could not make the room's media folder " + folder.toStdString());
        localPath = QDir(folder).filePath(sending::localCopyName(txnId, send->fileName));
        QFile copy(localPath);
        // A short write, as on a full disk, counts as a failure just like a file that cannot be
        // opened.
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(send->bytes) != send->bytes.size())
            throw RecoverableError("Could not keep a copy of the file: " + copy.errorString().toStdString());
        copy.close();

        // The path of the kept copy goes into the row. upload() can read the content from such a
        // path when it is called without bytes.
        QJsonObject metadata{{QStringLiteral("mimeType"), send->mimeType}, {QStringLiteral("localPath"), localPath}};
        if (!send->contentExtras.isEmpty())
            metadata.insert(QStringLiteral("contentExtras"), send->contentExtras);
        const auto mediaInfo = ChatEvent::deserializeMediaInfo(send->contentType, info);
        // There is no server event id yet, so the transaction id stands in that place as well as
        // in its own column.
        ChatEventsCompanion echo = ChatEventsCompanion::insert(txnId, roomId, userId, caption, kind, startedWall,
                                                               ChatSendStatus::pending);
        echo.set(&ChatEventRow::transactionId, std::optional<QString>(txnId));
        echo.set(&ChatEventRow::senderName, std::optional<QString>(localpartOf(userId)));
        echo.set(&ChatEventRow::matrixEventType, std::optional<QString>(QStringLiteral("m.room.message")));
        echo.set(&ChatEventRow::sendError, std::optional<QString>());
        echo.set(&ChatEventRow::replyToId, send->replyToEventId);
        echo.set(&ChatEventRow::isEdited, false);
        echo.set(&ChatEventRow::isForwarded, false);
        echo.set(&ChatEventRow::mentions, std::optional<QStringList>(QStringList()));
        echo.set(&ChatEventRow::mediaUrl, std::optional<QString>());
        echo.set(&ChatEventRow::mediaInfo, mediaInfo ? std::optional<QJsonObject>(mediaInfo->toJson()) : std::nullopt);
        echo.set(&ChatEventRow::linkPreviews, std::optional<std::vector<QJsonObject>>());
        echo.set(&ChatEventRow::formattedBody, std::optional<QString>());
        echo.set(&ChatEventRow::metadata, std::optional<QJsonObject>(metadata));
        echo.set(&ChatEventRow::expirationTs, std::optional<std::int64_t>());
        // Stored before the upload starts, so the message shows as pending meanwhile and
        // markLocalSendFailed has a row to mark if the upload fails.
        Future<void> written = m_deps.repository().local().eventWrites().insertLocalEcho(std::move(echo));
        co_await written;
        // Only the three columns: the core may have newer unread counts or names.
        Future<bool> bumped = m_deps.repository().local().roomWrites().recordOwnMessage(roomId, startedWall, txnId, userId);
        co_await bumped;
        // Comes after both writes, so that whoever reads on this call finds the message and the
        // room up to date.
        notifyEcho(roomId, txnId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The waiting queue operation must not hold up the room's later sends.
        slot->abandon(failure);
        m_watchedSends.erase(txnId);
        m_sendsInFlight.erase(txnId);
        std::rethrow_exception(failure);
    }

    // Started without waiting for the room's turn, so the upload can run while earlier messages
    // are still being handed over. The explicit this is needed because the local variable hides
    // the method's name.
    Future<corelink::chat::MediaContent> upload =
        this->upload(localPath, info, send->mimeType, send->onUpload, roomId, txnId, send->bytes);
    slot->media.completeWith(upload);
    try {
        // Waits for the hand-over, not just the upload. An upload error arrives here too, through
        // the slot's media and the queued operation.
        co_await queued;
    } catch (...) {
        failure = std::current_exception();
    }
    m_sendsInFlight.erase(txnId);
    if (failure)
        std::rethrow_exception(failure);
}

// Turns bytes, or the file at localPath when none are given, into the media content the core
// sends. On failure it closes the books itself (log, watch entry, usage report, failed mark) and
// then rethrows.
Future<corelink::chat::MediaContent> ChatSender::upload(QString localPath, QJsonObject info, QString mimeType,
                                                       UploadProgress onUpload, QString roomId, QString transactionId,
                                                       std::optional<QByteArray> bytes)
{
    // Every await is bound to the service, so the failure below is always handled by a
    // living one.
    std::exception_ptr failure;
    // C++ allows no co_await inside a catch handler, so the error is kept and the awaits that
    // follow from it come after the block.
    try {
        QByteArray data;
        if (bytes) {
            data = std::move(*bytes);
        } else {
            if (!QFileInfo::exists(localPath))
                throw RecoverableError("Local file is gone: " + localPath.toStdString());
            Future<QByteArray> read = readFile(localPath);
            data = co_await guarded(this, read);
        }
        // Encryption follows the stored room; a room that is not stored is never sent in
        // the clear on a guess.
        Future<std::optional<ChatRoomRow>> readRoom = m_deps.queries->storedRoom(roomId);
        const auto room = co_await guarded(this, readRoom);
        if (!room)
            throw StateError("The room is not stored, so its encryption is unknown: " + roomId.toStdString());
        std::optional<QJsonObject> file;
        // The encrypted bytes replace the plain ones before the upload. The info map was built
        // earlier, so its size is still that of the plain file.
        if (room->isEncrypted) {
            Future<corelink::crypto::EncryptedBytesResult> encrypted = m_deps.core().encryptAttachmentBytes(
                std::vector<uint8_t>(data.constBegin(), data.constEnd()));
            const auto result = co_await guarded(this, encrypted);
            data = QByteArray(reinterpret_cast<const char*>(result.bytes.data()), qsizetype(result.bytes.size()));
            file = QJsonDocument::fromJson(QByteArray::fromStdString(result.fileJson)).object();
        }
        // The callback holds copies of the handler and the id rather than this, so progress that
        // arrives late does not reach into the sender.
        Future<std::optional<QString>> sent = m_deps.repository().api().uploadMedia(
            data, mimeType, [onUpload, transactionId](double fraction) {
                if (onUpload)
                    onUpload(transactionId, fraction);
            });
        const auto uri = co_await guarded(this, sent);
        if (!uri)
            throw RecoverableError("Upload returned no mxc URI");
        if (onUpload)
            onUpload(transactionId, 1.0);
        corelink::chat::MediaContent media;
        media.url = uri->toStdString();
        media.infoJson = sending::compactJson(info).toStdString();
        // The address is known only after the upload, so it is added to the encryption details
        // here. For an unencrypted room fileJson stays unset and only url is filled.
        if (file) {
            file->insert(QStringLiteral("url"), *uri);
            media.fileJson = sending::compactJson(*file).toStdString();
        }
        co_return media;
    } catch (...) {
        failure = std::current_exception();
    }
    qCCritical(lcChatService).noquote() << logging::text("CHAT SERVICE: media upload failed", failure);
    // Copied out before the erase because the failure report needs the entry; it stays empty when
    // the send is no longer watched.
    std::optional<WatchedSend> watched;
    if (const auto it = m_watchedSends.find(transactionId); it != m_watchedSends.end()) {
        watched = it->second;
        m_watchedSends.erase(it);
    }
    reportSendFailed(QStringLiteral("upload"), watched, failure);
    // Marking the row can fail as well; that second error is only logged, so the caller sees the
    // one that stopped the upload.
    try {
        Future<void> marked = markLocalSendFailed(roomId, transactionId, QString::fromStdString(errorText(failure)));
        co_await marked;
    } catch (...) {
        qCCritical(lcChatService).noquote()
            << logging::text("CHAT SERVICE: could not mark the send failed", std::current_exception());
    }
    // The handler gets 1.0 after a failure too: it says that the upload has ended, not that it
    // succeeded.
    if (onUpload)
        onUpload(transactionId, 1.0);
    std::rethrow_exception(failure);
}

// Stands apart from upload(): there is no echo, watch entry or place in a queue, so a failure goes
// straight to the caller with nothing to undo.
Future<std::optional<QString>> ChatSender::uploadImage(QByteArray bytes, QString mimeType)
{
    Future<std::optional<QString>> sent = m_deps.repository().api().uploadMedia(std::move(bytes), std::move(mimeType));
    co_return co_await sent;
}

} // namespace pellum::chat
