#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/dorvik/inference/rest/AgentLoop.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelTool.h"
#include "services/dorvik/varnel/VarnelTurn.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::collection {
struct CollectionEnvironment;
}

namespace pellum::dorvik {
class AiAnalyticsSink;
}

namespace pellum::dorvik::varnel {

class VarnelCompaction;

//! \brief What a completion starts from, as its controller counts it.
struct VarnelTurnStart
{
    //! The turn's number in the conversation.
    int turnIndex = 1;
    //! A send error showed when the turn started.
    bool afterError = false;
};

//! \brief How a completion of the conversation ended, for its controller to keep.
struct VarnelTurnEnd
{
    //! "answered", "stopped", "failed" or "abandoned".
    std::string outcome;
    //! The conversation the completion answered, which takes the current one's place;
    //! null unless the run's conversation is still the current one and the call returned.
    ConversationPtr conversation;
    //! What the send-error block shows from now on; none leaves it clear.
    std::optional<QString> sendError;
};

//! \brief What the turn loop reaches of its controller and its neighbours.
struct VarnelTurnLoopPorts
{
    //! The controller's current conversation; required.
    std::function<ConversationPtr()> conversation;
    //! The AI service's run of a conversation; required.
    std::function<Future<AgentRunResult>(ConversationPtr, std::function<void()>)> completeConversation;
    //! Reads a prompt asset by its path (the summary prompt); required.
    std::function<Future<std::string>(const std::string& path)> loadAsset;
    //! What the compaction's transcript writes field values with; required.
    std::shared_ptr<const collection::CollectionEnvironment> collectionEnvironment;
    //! Tells the screens at once; required.
    std::function<void()> notify;
    //! Tells the screens of streamed model output, throttled; required.
    std::function<void()> notifyStreamed;
    //! Before each completion: counts the turn, clears what a new completion clears and
    //! answers where the turn starts from; required.
    std::function<VarnelTurnStart(const ConversationPtr& conversation)> beginCompletion;
    //! After each completion that was not abandoned by its owner: keeps how it ended;
    //! required.
    std::function<void(const VarnelRunPtr& run, VarnelTurnEnd end)> endCompletion;
    //! The user's typed text was added to the conversation; required.
    std::function<void()> userMessageAdded;
    //! Tells the model of the page when it changed; required.
    std::function<Future<void>()> announcePage;
    //! Makes the collection facts fresh enough and tells the model of the workspace when it
    //! changed. Unset: nothing is told.
    std::function<Future<void>()> announceWorkspace;
    //! The chat messages attached to the next message; required.
    std::function<std::vector<chat::ChatEventPtr>()> attachedEvents;
    //! Lets go of the attached messages once they went into the conversation; required.
    std::function<void()> clearAttachedEvents;
    //! Takes the chats attached as context to the next message; required.
    std::function<std::vector<chat::ChatRoom>()> takeContextRooms;
    //! The wire names of the tools the current conversation offers; required.
    std::function<VarnelOffered()> offered;
    //! Whether a chat is open beside the assistant; required.
    std::function<bool()> hasOpenRoom;
    //! Renders attached chat messages as model messages. Unset: their plain text form.
    std::function<Future<std::vector<MessagePtr>>(std::vector<chat::ChatEventPtr>)> renderAttached;
    //! How often the assistant surface was closed so far. Unset: never.
    std::function<int()> surfaceClosedCount;
    //! Where "ai_turn_ended" goes. Unset: nothing is recorded.
    std::shared_ptr<AiAnalyticsSink> analytics;
    //! Error tracking. Unset: errors are only logged.
    std::function<void(std::exception_ptr)> reportError;
    //! Whether the application is paused or hidden. Unset: never.
    std::function<bool()> inBackground;
    //! The local time. Unset: QDateTime::currentDateTime.
    std::function<QDateTime()> now;
};

//! \brief The steps of one turn of the assistant's conversation: the history compaction, the
//! page and workspace notices and the composer's context before the model runs, then the
//! model's completion and how it ended (its analytics, the scrubbed failure).
//!
//! Part of its controller, which keeps the one run at a time and what the turns come to. A
//! step that finds the conversation replaced meanwhile (a new conversation) ends the turn
//! quietly. Runs on the UI thread.
class VarnelTurnLoop final : public QObject
{
    Q_OBJECT

public:
    //! Throws ArgumentError when a required port is unset.
    explicit VarnelTurnLoop(VarnelTurnLoopPorts ports, QObject* parent = nullptr);
    ~VarnelTurnLoop() override;

    //! History compaction before each turn.
    VarnelCompaction& compaction() const { return *m_compaction; }

    //! A typed message's turn in \a run: \a text (may be empty) after the notices and the
    //! composer's context; nothing runs for an empty text without attached messages.
    Future<void> typedTurn(VarnelRunPtr run, QString text);
    //! The turn after a question's answer was written: the notices, the composer's context
    //! when the answer was typed (\a inWords), then the model.
    Future<void> answeredTurn(VarnelRunPtr run, bool inWords);
    //! Runs the model on the run's conversation as it stands.
    Future<void> completion(VarnelRunPtr run, std::string trigger, Json details = Json::object());

private:
    //! Compaction, then the page and workspace notices; false once the conversation changed.
    Future<bool> prepare(ConversationPtr conversation);
    //! Adds the attached messages and context chats; none once the conversation changed,
    //! else the counts of context chats and attached messages.
    Future<std::optional<std::pair<int, int>>> addComposerContext(ConversationPtr conversation);
    bool isCurrent(const ConversationPtr& conversation) const;

    VarnelTurnLoopPorts m_ports;
    VarnelCompaction* m_compaction = nullptr;
};

} // namespace pellum::dorvik::varnel
