#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "services/chat/service/ChatSendOptions.h"
#include "services/chat/service/ChatSendPorts.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace pellum::corelink {
class NativeCoreApi;
} // namespace pellum::corelink

namespace pellum::corelink::chat {
struct MediaContent;
} // namespace pellum::corelink::chat

namespace pellum::async {
template<typename T>
class SequentialLock;
} // namespace pellum::async

namespace pellum::files {
class AppFile;
struct RecordedVoiceNote;
} // namespace pellum::files

namespace pellum::chat {

class ChatEvent;
class ChatQueries;
class ChatRepository;
class ChatRoom;
struct FileTypeConfig;

//! \brief Sending and media: texts, edits, reactions, forwards, attachments and voice notes,
//! retries, and the watch over each send until the core reports its end.
//!
//! Every message of a room goes to the core's sendMessage on the room's own queue, in the
//! order of the calls; a re-send keeps its transaction id, so the core never makes a second
//! message of it.
class ChatSender : public QObject
{
    Q_OBJECT
public:
    using UploadProgress = ChatUploadProgress;
    using SendTextOptions = ChatSendTextOptions;

    struct Dependencies
    {
        std::function<ChatRepository&()> repository;
        std::function<corelink::NativeCoreApi&()> core;
        //! The reads of the chat store; it outlives the sender.
        ChatQueries* queries = nullptr;
        //! A local echo of \a roomId was written or changed.
        std::function<void(const QString& roomId, const QString& eventId)> echoWritten;
    };

    explicit ChatSender(Dependencies dependencies);
    ~ChatSender() override;

    void setSendPorts(ChatSendPorts ports);
    //! Completes when the core has taken the message.
    Future<void> sendText(ChatRoom room, QString text, SendTextOptions options);
    //! Toggles the user's reaction \a key on \a event (the room's limit applied).
    Future<void> sendReaction(ChatRoom room, QString key, ChatEvent event);
    //! A copy of \a event's content into \a target; media is not uploaded again.
    Future<void> forwardEvent(ChatRoom target, ChatEvent event);
    //! Writes the columns in which \a changed differs from \a original to its row; false
    //! when the row is gone.
    Future<bool> updateEvent(ChatEvent original, ChatEvent changed);
    //! Re-sends a failed or pending message under its transaction id; others are left.
    Future<void> retrySendMessage(ChatEvent event, bool automatic = false, UploadProgress onUpload = {});
    //! Re-sends the echoes left pending or failed, room by room; never fails.
    void resumeOutstandingSends();

    Future<void> sendAttachment(ChatRoom room, QString caption, std::shared_ptr<files::AppFile> file,
                                UploadProgress onUpload = {}, std::optional<QString> replyToEventId = std::nullopt);
    Future<void> sendVoiceNote(ChatRoom room, files::RecordedVoiceNote note, UploadProgress onUpload = {},
                               std::optional<QString> replyToEventId = std::nullopt);
    //! Uploads \a bytes as they are (no progress, no encryption); the content URI or none.
    Future<std::optional<QString>> uploadImage(QByteArray bytes, QString mimeType);
    bool supportsCaption(const ChatRoom& room, const files::AppFile& file) const;
    //! The room's rule for the file's kind; null when the room has none.
    std::shared_ptr<const FileTypeConfig> fileConfigFor(const ChatRoom& room, const files::AppFile& file) const;
    //! Fails with the message the user is shown when the file may not be sent.
    static void validateFile(const FileTypeConfig* rule, const QString& mimeType, std::int64_t size);
    //! \a file, or a re-encoded copy in the temporary folder that the room accepts.
    Future<std::shared_ptr<files::AppFile>> transcodeForRoom(ChatRoom room, std::shared_ptr<files::AppFile> file);

    //! The sync wrote \a eventId of \a roomId: a watched send may have moved on.
    void onEventWritten(const QString& roomId, const QString& eventId);

private:
    struct WatchedSend
    {
        QString roomId;
        async::Clock::Duration startedAt{};
        QString kind;
        std::optional<QString> retry;
        bool reachedServer = false;
        std::optional<QString> eventId;
    };
    struct SendArgs;
    struct SendSlot;
    struct MediaSend;

    QString requireUserId() const;
    async::SequentialLock<void>& queueFor(const QString& roomId);
    Future<QString> sendMessage(QString body, QString kind, QString roomId, std::shared_ptr<SendArgs> args);
    Future<void> watchSend(QString transactionId, QString roomId, async::Clock::Duration startedAt, QString kind);
    void recordSendProgress(const QString& transactionId, const ChatEvent& row);
    bool mayMoveWatchedSend(const QString& roomId, const QString& eventId) const;
    Future<void> checkWatchedSend(QString roomId, QString eventId);
    Future<void> markLocalSendFailed(QString roomId, QString transactionId, QString error);
    void notifyEcho(const QString& roomId, const QString& eventId);
    void reportSendFailed(const QString& stage, const std::optional<WatchedSend>& watched, const std::exception_ptr& error);
    Future<void> resend(ChatEvent event);
    Future<void> resumeRoom(std::vector<ChatEvent> events);
    //! Takes the room's place in its queue now for an attachment whose media comes later.
    std::shared_ptr<SendSlot> reserveSend(const QString& roomId);
    Future<void> sendMedia(std::shared_ptr<MediaSend> send);
    Future<corelink::chat::MediaContent> upload(QString localPath, QJsonObject info, QString mimeType,
                                              UploadProgress onUpload, QString roomId, QString transactionId,
                                              std::optional<QByteArray> bytes = std::nullopt);
    Future<std::shared_ptr<files::AppFile>> transcode(std::shared_ptr<files::AppFile> file, bool toVideo);
    Future<void> resumeOutstanding();
    //! The ports with the program's own in every unset place.
    const ChatSendPorts& sendPorts();

    Dependencies m_deps;
    ChatSendPorts m_sendPorts;
    bool m_sendPortsResolved = false;
    //! Attachments whose upload or hand-over runs now: a sync start leaves them alone.
    std::set<QString> m_sendsInFlight;
    std::map<QString, std::unique_ptr<async::SequentialLock<void>>> m_sendQueues;
    std::map<QString, WatchedSend> m_watchedSends;
};

} // namespace pellum::chat
