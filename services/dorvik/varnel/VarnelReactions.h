#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/files/models/FileStorage.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::files {
class RemoteFile;
}

namespace pellum::dorvik {
class AiAnalyticsSink;
class RecordSearch;
}

namespace pellum::dorvik::varnel {

//! One file of a record to share, as the share reaches it.
struct VarnelShareFile
{
    //! The storage path the record holds.
    QString storagePath;
    //! Downloads the file to its local copy and answers that copy's path (none when no
    //! local file is left). Raises on a path that leaves the storage folder.
    std::function<Future<std::optional<QString>>()> download;
};

//! \brief A record's file whose download goes through its storage-path check (a path that
//! leaves the storage folder is never fetched) and the files area's \a storage, and answers
//! its local copy.
VarnelShareFile varnelShareFileOf(files::RemoteFile file, files::FileStorage storage);

//! \brief A reviewed record as `shareRecordToRoom` sends it.
struct VarnelShareRecord
{
    QString uid;
    bool reviewed = false;
    //! The collection's share format applied to the record.
    QString shareText;
    //! The record's files, in the order of its file values.
    std::vector<VarnelShareFile> files;
};

//! \brief What the record share reaches of the chat service.
struct VarnelSharePorts
{
    //! Whether \a roomId shows a caption with the file at \a localPath.
    std::function<Future<bool>(const QString& roomId, const QString& localPath)> supportsCaption;
    std::function<Future<void>(const QString& roomId, const QString& localPath, const QString& caption)> sendAttachment;
    std::function<Future<void>(const QString& roomId, const QString& text)> sendText;
};

//! \brief What the reactions reach of the controller and its neighbours.
struct VarnelReactionsPorts
{
    //! The controller's conversation while it is active, else none; required.
    std::function<ConversationPtr()> conversation;
    //! Completions run in this conversation; required.
    std::function<int()> turnCount;
    //! Tells the screens at once; required.
    std::function<void()> notify;
    //! Where "ai_response_rated" goes. Unset: nothing is recorded.
    std::shared_ptr<AiAnalyticsSink> analytics;
    //! Whether the user lets product analytics keep the words they typed into a rating.
    //! Unset or false: a rating goes without its free text.
    std::function<bool()> analyticsConsent;
    //! The chat service's sends of a shared record. Unset: sharing fails.
    VarnelSharePorts share;
    //! How long one file of a shared record may take to download.
    async::Clock::Duration shareDownloadLimit{15000};
};

//! \brief What the screens around the assistant give it and take from it besides the
//! conversation: ratings of answers, chats attached as context of the next message, chat
//! messages attached to it, and a record sent into a chat.
//!
//! Part of its controller; everything runs on the UI thread. Ratings and attachments
//! belong to one conversation: the controller resets them with a new one.
class VarnelReactions final : public QObject
{
    Q_OBJECT

public:
    //! Throws ArgumentError when a required port is unset.
    explicit VarnelReactions(VarnelReactionsPorts ports, QObject* parent = nullptr);
    ~VarnelReactions() override;

    //! A new conversation: no ratings, attached chats or messages.
    void resetConversation();

    //! Records a rating of the answer of \a traceId, with the \a reason of a thumb down and
    //! the user's \a feedback text, cut to 500 characters, while analytics may keep it.
    void rateAnswer(const std::string& traceId, const std::optional<QString>& feedback,
                    const std::optional<QString>& reason, bool up);
    std::optional<QString> ratingOf(const std::string& traceId) const;
    //! The trace id of the newest answer; none while the controller is not active.
    std::optional<std::string> lastAnswerTraceId() const;
    //! The trace id of the first assistant message one of whose tool calls gave \a search
    //! (by its id) as its result; none when no message did or the controller is not active.
    std::optional<std::string> traceOfResult(const RecordSearch& search) const;

    //! Chats attached as context of the next message, in the order they were added.
    const std::vector<chat::ChatRoom>& contextRooms() const { return m_contextRooms; }
    void setContextRooms(const std::vector<chat::ChatRoom>& rooms);
    void removeContextRoom(const QString& roomId);
    void clearContextRooms();

    //! Chat messages attached to the next message, in the order they were attached, one
    //! per event id.
    const std::vector<chat::ChatEventPtr>& attachedEvents() const { return m_attachedEvents; }
    //! Chat messages to attach to the next message (the chat window's "ask the assistant");
    //! one attached again keeps its place and takes the newer value.
    void attachEvents(const std::vector<chat::ChatEvent>& events);
    void removeEvents(const std::vector<chat::ChatEvent>& events);
    void clearAllEvents();

    //! Sends a reviewed record into \a roomId: its files one after the other downloaded,
    //! then sent together, the share text as their caption or after them.
    Future<void> shareRecordToRoom(VarnelShareRecord record, QString roomId);

private:
    VarnelReactionsPorts m_ports;
    std::map<std::string, QString> m_ratings;
    std::vector<chat::ChatRoom> m_contextRooms;
    std::vector<chat::ChatEventPtr> m_attachedEvents;
};

} // namespace pellum::dorvik::varnel
