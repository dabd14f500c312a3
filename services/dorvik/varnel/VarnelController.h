#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "core/lifecycle/Initializer.h"
#include "core/lifecycle/Reset.h"
#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/agents/RecordSearch.h"
#include "services/dorvik/agents/VarnelSubAgentCache.h"
#include "services/dorvik/drafting/DraftMessages.h"
#include "services/dorvik/varnel/ChatDraftRoute.h"
#include "services/dorvik/inference/rest/AgentLoop.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelCollectionPorts.h"
#include "services/dorvik/varnel/VarnelCompaction.h"
#include "services/dorvik/varnel/VarnelDesignLinks.h"
#include "services/dorvik/varnel/VarnelEdits.h"
#include "services/dorvik/varnel/VarnelFillReports.h"
#include "services/dorvik/varnel/VarnelFillStarts.h"
#include "services/dorvik/varnel/VarnelFillTools.h"
#include "services/dorvik/varnel/VarnelPage.h"
#include "services/dorvik/varnel/VarnelPageContext.h"
#include "services/dorvik/varnel/VarnelPrompt.h"
#include "services/dorvik/varnel/VarnelReactions.h"
#include "services/dorvik/varnel/VarnelSetupFlow.h"
#include "services/dorvik/varnel/VarnelSetupPorts.h"
#include "services/dorvik/varnel/VarnelTool.h"
#include "services/dorvik/varnel/VarnelTools.h"
#include "services/dorvik/varnel/VarnelTurn.h"
#include "services/dorvik/varnel/VarnelTurnLoop.h"
#include "services/dorvik/varnel/VarnelViewModel.h"
#include "services/dorvik/varnel/VarnelFirstPasses.h"
#include "services/dorvik/varnel/VarnelRefills.h"
#include "services/dorvik/varnel/VarnelWorkspace.h"
#include "services/collection/service/SchemaSavedRemotelyError.h"
#include "services/dorvik/varnel/models/CollectionEdit.h"
#include "services/dorvik/varnel/models/VarnelChatScope.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"
#include "services/dorvik/varnel/tools/VarnelMediaTools.h"
#include "services/dorvik/varnel/tools/VarnelChatTools.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pellum::files {
class RemoteFile;
}

namespace pellum::dorvik {
class AiAnalyticsSink;
class DorvikMediaReadingDataAccess;
} // namespace pellum::dorvik

namespace pellum::collection {
class FileSchemaField;
struct CollectionEnvironment;
}

namespace pellum::extraction {
class ExtractionRefillTarget;
}

namespace pellum::dorvik::varnel {

class VarnelExtractionStatusSource;

class VarnelMediaCache;

//! The asset of the assistant's system prompt, read as the Qt resource ":/" + path.
inline constexpr const char* kVarnelSystemPromptAsset = "lib/services/dorvik/varnel/varnel_system_prompt.md";

//! \brief One button suggest_next offers under the reply: it sends `says` as the user's
//! message, or opens the app: place `open`.
struct VarnelSuggestedStep
{
    QString label;
    std::optional<QString> open;
    std::optional<QString> says;

    bool operator==(const VarnelSuggestedStep&) const = default;
};

//! \brief What the controller lends the record tools it offers: its known records (the
//! records its searches, drafts and fill reports loaded), its cache of sub-agent
//! conversations and the way a search is shown on the user's screen.
struct VarnelRecordReach
{
    std::shared_ptr<KnownRecords> knownRecords;
    std::shared_ptr<VarnelSubAgentCache> subAgentCache;
    //! Shows a search on screen and answers what happened, as a sentence for the model.
    std::function<Future<std::string>(RecordSearch search)> showSearch;
    //! The chat messages a conversation's model may cite: the messages it was shown, by
    //! event id.
    std::function<DraftMessages(const ConversationPtr& conversation)> messagesOf;
    //! The current conversation's contact staging, opened on first need.
    std::function<ChatDraftStaging()> staging;
    //! What repeat noting counts into; draft_records wraps itself with it.
    std::shared_ptr<VarnelRepeatCounts> repeatCounts;
    //! Whether draft_records drafts typed fields: for workspaces of at most 8 collections.
    bool typedFields = true;
};

//! \brief What the assistant controller reaches of its neighbours.
struct VarnelControllerPorts
{
    //! Starts the collection, organisation and user services and the AI service, side by
    //! side; required.
    std::function<Future<void>()> initializeServices;
    //! The AI service's run of a conversation (DorvikService::completeConversation);
    //! required.
    std::function<Future<AgentRunResult>(ConversationPtr, std::function<void()>)> completeConversation;
    //! Whether the user agreed to send chat content to the AI provider; required.
    std::function<bool()> aiTermsAccepted;
    //! Stores the agreement ("ai_terms_accepted"); required.
    std::function<Future<void>()> acceptAiTerms;
    //! What the page notices write the open collection's filters with; required.
    std::shared_ptr<const collection::CollectionEnvironment> collectionEnvironment;
    //! Shows the consent dialog and answers whether the user agreed. Unset, or answering
    //! none when no screen is mounted: treated as declined.
    std::function<Future<std::optional<bool>>()> askAiTerms;
    //! The drafting rules of the system prompt. Unset: the drafting tool's rules with the
    //! assistant's switches (no extraction notes, lenient sources).
    std::function<Future<std::string>()> draftingRules;
    //! Reads a prompt asset by its path. Unset: PromptAssets::load.
    std::function<Future<std::string>(const std::string& path)> loadAsset;
    //! Calls \a onFinished with each fill of this device once it has ended, and answers
    //! how to stop. Unset: finished fills are not told to the model.
    std::function<std::function<void()>(std::function<void(const VarnelFinishedFill&)> onFinished)> watchFinishedFills;
    //! Takes the option values drafts stated outside their fields' options for a collection
    //! out of the collector. Unset: none are told.
    std::function<VarnelUnlistedFields(const QString& collectionUid)> takeUnlisted;
    //! The drafts a finished run left for the signed-in user to check, as its note names
    //! them. Unset: the notes count what the runs found.
    std::function<Future<std::vector<VarnelDraftSummary>>(const QString& runUid)> draftsOfRun;
    //! The fill runner's current fill (the one running, else the last one), for the fill
    //! running in another conversation and the held fill. Unset: none.
    std::function<extraction::ExtractionFillPtr()> currentFill;
    //! Loads the workspace's business note; waited for at most 5 s, failures ignored.
    //! Unset: nothing is loaded.
    std::function<Future<void>()> loadBusinessNote;
    //! The AI layer's table of media readings behind the media cache (null while its store
    //! is not open). Unset: readings are kept for the conversation only.
    std::function<DorvikMediaReadingDataAccess*()> mediaReadings;
    //! A text of the text table by key. Unset: the key itself.
    std::function<QString(const QString& key)> text;
    //! The plural form of a text for \a count, "{}" filled with the count and named
    //! arguments left as written. Unset: the key itself.
    std::function<QString(const QString& key, qint64 count)> plural;
    //! Where "ai_turn_ended" and "ai_terms_answered" go. Unset: nothing is recorded.
    std::shared_ptr<AiAnalyticsSink> analytics;
    //! Whether the user lets analytics keep the free text of a rating (see
    //! VarnelReactionsPorts). Unset: the text is withheld.
    std::function<bool()> analyticsConsent;
    //! Error tracking. Unset: errors are only logged.
    std::function<void(std::exception_ptr)> reportError;
    //! Renders chat messages attached to the next message as model messages (resolving
    //! their map links and contact cards first). Unset: attached messages are sent in
    //! their plain text form.
    std::function<Future<std::vector<MessagePtr>>(std::vector<chat::ChatEventPtr>)> renderAttached;
    //! Calls \a onChange whenever the extraction service's runs change, and answers how to
    //! stop. Unset: nothing is watched.
    std::function<std::function<void()>(std::function<void()> onChange)> watchExtractionRuns;
    //! Registers a collection-service listener under \a key and answers how to remove it.
    //! Unset: nothing is registered.
    std::function<std::function<void()>(const std::string& key, std::function<void()> onChange)> watchCollections;
    //! The names of the workspace's collections, in the collection service's order.
    //! Unset: none.
    std::function<std::vector<QString>()> collectionNames;
    //! The extraction reports behind `extraction_status`. Unset: the tool is not offered.
    std::shared_ptr<VarnelExtractionStatusSource> extractionStatus;
    //! The tools the assistant's reading, fill and research tool set adds to the main
    //! list, built anew for each conversation. They are wrapped by the repeat noting
    //! (draft_records excepted, which wraps itself). Unset: none.
    std::function<std::vector<DorvikLlmTool>(const std::shared_ptr<VarnelRepeatCounts>& counts)> moreTools;
    //! Makes search_records over the controller's known records, sub-agent cache and
    //! search display. Unset: the tool is not offered.
    std::function<DorvikLlmTool(const VarnelRecordReach& reach)> searchRecords;
    //! Makes draft_records (the drafting tool wrapped by the chat draft route) over the
    //! controller's known records, messages and staging. The controller makes it for each
    //! conversation and again at the start of a run once the collections' schemas changed.
    //! Unset: the tool is not offered.
    std::function<DorvikLlmTool(const VarnelRecordReach& reach)> draftRecords;
    //! Opens the contact staging of a new conversation for the current workspace.
    //! Unset: drafting stages into nothing.
    std::function<ChatDraftStaging()> openDraftStaging;
    //! Whether the application is paused or hidden. Unset: never.
    std::function<bool()> inBackground;
    //! The local time. Unset: QDateTime::currentDateTime.
    std::function<QDateTime()> now;
    //! A random number from 0 to 19. Unset: QRandomGenerator.
    std::function<int()> activitySeed;
    //! The chat service's room of an id (none when unknown). Unset: no room is known.
    std::function<Future<std::optional<chat::ChatRoom>>(const QString& roomId)> fetchRoom;
    //! The name of the collection of an id, none when there is none. Unset: none.
    std::function<std::optional<QString>(const QString& collectionId)> collectionName;
    //! The record of a uid in any collection, rendered for the model. Unset: none.
    std::function<Future<std::optional<VarnelOpenRecord>>(const QString& recordUid)> recordOfUid;

    // Reading chats into collections on request.
    //! The chats, collections and fill queue behind read_chats and organise's fill route;
    //! the controller gives the open and attached chats, the import warning key and the
    //! queued-read notes. Unset `start`: read_chats is not offered.
    VarnelReadPathPorts readPath;
    //! The chat store behind the which-chats and from-when question: visible rooms,
    //! message counts and last reads. Unset `visibleRooms`: pick_chats is not offered.
    VarnelScopeReads scope;
    //! The visible chats with their names, for chats the model names. Unset: none.
    std::function<Future<std::vector<chat::ChatRoom>>()> visibleChats;
    //! The chat service's sends of a shared record. Unset: sharing fails.
    VarnelSharePorts share;
    //! The chat store behind list_chats, fetch_chat_messages and search_chat_messages.
    //! Unset `timeline`: those tools are not offered.
    VarnelChatReads chatReads;
    //! The downloads, preparation and readings behind describe_image, transcribe_voice_note
    //! and read_document. Unset `download`: those tools are not offered.
    VarnelMediaReads mediaReads;
    //! The collection service behind update_collection and inspect_collection.
    VarnelCollectionPorts collections;
    //! The chats, extraction and fills behind setting up how collections read chats.
    VarnelSetupPorts setup;
    //! What the workspace event before each turn reads; its `conversation` is the
    //! controller's own. Unset `identity`: no workspace event is added.
    VarnelWorkspacePorts workspace;
    //! The stored fill offer, accepted through the assistant. Unset: acceptFillOffer fails.
    VarnelFillOfferPorts fillOffer;
    //! How long one file of a shared record may take to download.
    async::Clock::Duration shareDownloadLimit{15000};
};


//! \brief The assistant's one conversation with the model, its turns, their outcome and
//! every piece of per-conversation state the assistant's screens show.
//!
//! Initialised once (Initializer); `reset` ends it for good, and the holder
//! (VarnelControllers) makes a fresh one for the next use. All of it runs on the UI thread;
//! at most one run of the conversation goes at a time, and requests that come while one
//! goes are dropped. `changed` is emitted at once for every change a screen shows, and at
//! most once per 16 ms for streamed model output.
class VarnelController final : public QObject, public lifecycle::Initializer, public lifecycle::Reset
{
    Q_OBJECT

public:
    //! Throws ArgumentError when a required port is unset.
    explicit VarnelController(VarnelControllerPorts ports, QObject* parent = nullptr);
    ~VarnelController() override;

    //! Lifecycle and the run that goes.
    struct RunState
    {
        VarnelStatus status = VarnelStatus::initial;
        std::optional<QString> errorMessage;
        bool isRunning = false;
        async::Clock::Duration workedBefore{0};
        std::optional<async::Clock::Duration> runStartedAt;
        int activitySeed = 0;
        std::optional<QString> progressText;
        VarnelRunPtr run;
    };

    //! What a new conversation keeps.
    struct KeptState
    {
        QString inputText;
        std::pair<int, int> inputSelection{-1, -1};
        std::optional<QString> sendError;
        std::string systemPromptTemplate;
        std::string draftingRules;
        std::optional<std::string> draftToolSignature;
        int surfaceClosedCount = 0;
        int userMessageCount = 0;
        //! Cleared, never replaced: the wrapped tools count into this map.
        std::shared_ptr<VarnelRepeatCounts> repeatCounts = std::make_shared<VarnelRepeatCounts>();
        //! Shared with the record tools, which only add to it; entries are weak.
        std::shared_ptr<KnownRecords> knownRecords = std::make_shared<KnownRecords>();
        std::shared_ptr<VarnelSubAgentCache> subAgentCache = std::make_shared<VarnelSubAgentCache>();
    };

    //! What a new conversation starts afresh.
    struct ConversationState
    {
        int turnCount = 0;
        std::set<QString> expandedItems;
        std::optional<VarnelPendingQuestion> pendingQuestion;
        std::vector<VarnelHeardQuestion> heardQuestions;
        //! Answers recorded per question tool call id.
        std::map<std::string, std::vector<VarnelExchange>> exchanges;
        std::map<QString, bool> planEntryExpanded;
        //! The next steps suggest_next offered under the reply; cleared when a run starts.
        std::vector<VarnelSuggestedStep> suggestions;
        std::optional<QString> suggestionAsk;
        std::set<QString> inspectedCollections;
        std::optional<QString> workspaceNoticeText;
        std::set<QString> composerRoomIds;
        std::optional<QString> importWaitNote;
        //! The set-up choices shown on each plan's card, by plan id.
        std::map<QString, VarnelSetupPtr> setups;
        //! The chat messages the chat tools showed the model, which it may name by id.
        VarnelRegistryPtr messageRegistry = std::make_shared<DorvikMessageRegistry>();
        //! The contact staging of this conversation's drafts; none until first needed.
        std::optional<ChatDraftStaging> draftStaging;
    };

    const RunState& runState() const { return m_run; }
    const KeptState& kept() const { return m_kept; }

    // The controller's parts, each a concern of its own.
    //! Ratings, chats attached as context, attached chat messages and record shares.
    VarnelReactions& reactions() const { return *m_reactions; }
    //! The page beside the assistant and what the model is told of it.
    VarnelPageContext& pageContext() const { return *m_pageContext; }
    //! The steps of each turn: compaction, notices, the composer's context and the model.
    VarnelTurnLoop& turns() const { return *m_turns; }
    //! History compaction before each turn.
    VarnelCompaction& compaction() const { return m_turns->compaction(); }
    //! Changes to existing collections: their tools, cards and applying.
    VarnelEdits& edits() const { return *m_edits; }
    //! Setting up how collections read chats: drafts, step cards, their tools and the save.
    VarnelSetupFlow& setupFlow() const { return *m_setupFlow; }
    //! What the fills of this conversation did, told to the model.
    VarnelFillReports& fillReports() const { return *m_fillReports; }
    //! Starts a refill of \a target tied to the conversation a turn runs in (else the
    //! current one): what the fill queue answered. For the fill offer and a collection's
    //! field page. Raises extraction::ExtractionStartException when the server cannot be
    //! reached, StateError when refills are not offered.
    Future<extraction::ExtractionFillStart> startRefill(extraction::ExtractionRefillTarget target,
                                                        std::optional<QString> instructions = std::nullopt);
    //! The first reads and the accepted fill offer, reported in this conversation; null
    //! when the set-up ports cannot start reads.
    VarnelFirstPasses* firstPasses() const { return m_firstPasses; }
    //! Accepts the stored fill offer through firstPasses(), each start tied to the
    //! conversation; StateError when first reads are not offered here.
    Future<void> acceptFillOffer();
    //! The workspace event and the collection facts behind it; null when not offered.
    VarnelWorkspace* workspace() const { return m_workspace; }
    //! Reading whole chats into collections: read_chats and organise's fill route.
    const VarnelReadPathPtr& readPath() const { return m_readPath; }
    const ConversationState& conversationState() const { return m_conv; }

    VarnelStatus status() const { return m_run.status; }
    bool isRunning() const { return m_run.isRunning; }
    const std::optional<QString>& sendError() const { return m_kept.sendError; }
    const std::optional<QString>& errorMessage() const { return m_run.errorMessage; }
    //! The conversation while the controller is active, else none.
    ConversationPtr conversation() const;
    //! Work time of the current turn, the run that goes included.
    async::Clock::Duration workedFor() const;
    //! Active, and the conversation holds a user or assistant message.
    bool hasUserMessages() const;
    VarnelMediaCache* mediaCache() const { return m_mediaCache.get(); }
    //! The chat messages of this conversation's tool results, by event id.
    const VarnelRegistryPtr& messageRegistry() const { return m_conv.messageRegistry; }
    //! The workspace's collection names joined by ", ", or "none": what tool texts that list
    //! the existing collections say.
    QString collectionNamesLine() const;
    //! The text the user is typing in the input field; kept across new conversations.
    const QString& inputText() const { return m_kept.inputText; }
    //! The input field's text changed; no notification, the field shows it already.
    void setInputText(QString text) { m_kept.inputText = std::move(text); }
    //! The input field's selection (start and end; equal for a bare caret, -1 without one);
    //! kept with the text.
    std::pair<int, int> inputSelection() const { return m_kept.inputSelection; }
    void setInputSelection(int start, int end) { m_kept.inputSelection = {start, end}; }
    //! The wire names of the tools the current conversation offers; none without one.
    VarnelOffered offeredTools() const;
    //! The tools a new conversation is given: the main list in its order, wrapped.
    std::vector<DorvikLlmTool> tools() const;

    //! A typed message; completes when its turn ends. Fails when the controller cannot be
    //! initialised; declining the consent sends nothing. \a taken runs once the controller
    //! has taken the text (the consent given and the status still active), before its turn
    //! starts; it does not run when the send is refused.
    Future<void> sendMessage(QString text, std::function<void()> taken = {});
    //! A reply of the card of the pending question.
    Future<void> answer(VarnelReply reply);
    //! Stops the run that goes and waits for its end; nothing without one.
    Future<void> stopConversation();
    //! Runs the model again on the conversation as it stands (after a send error).
    Future<void> retryLastMessage();
    void dismissSendError();
    //! A new conversation: the per-conversation state is reset, the kept state stays.
    //! Fails when the system prompt names a tool that does not exist.
    void newConversation();

    //! The assistant surface was closed (recorded on a turn that goes meanwhile); answers
    //! the count before.
    int aiSurfaceClosed();

    // Questions (VarnelQuestions.cpp).
    //! Makes \a question pending under \a toolCallId and makes \a conversation wait on the
    //! user; answers the text the tool call gives meanwhile.
    std::string ask(const std::string& toolCallId, VarnelQuestionPtr question, const ConversationPtr& conversation);
    //! The ask_user tool.
    DorvikLlmTool askUserTool();
    //! The suggest_next tool: one or two buttons under the reply, shown while no question
    //! waits.
    DorvikLlmTool suggestNextTool();
    //! The pick_chats tool: the which-chats card (unless the chats are settled), then the
    //! from-when card with its estimate (VarnelScopeTool.cpp).
    DorvikLlmTool pickChatsTool();
    //! The text that reminds the model of a card the user wrote to, "" without one.
    std::string stillWaiting() const;
    //! The exchanges recorded under \a toolCallId.
    std::vector<VarnelExchange> exchangesOf(const std::string& toolCallId) const;


    //! Tracks the reset of a conversation with user messages, then starts a new one.
    void startNewChat();

    // The transcript view model (VarnelViewModel.cpp).
    bool isToolCallRunning(const DorvikLlmToolCall& call) const;
    ToolCallPtr runningToolCall() const;
    //! The step the running reply works on; none unless a run goes.
    std::optional<VarnelStepSegment> workInProgress() const;
    VarnelActivity activity() const;
    bool isExpanded(const QString& itemId) const;
    void toggleExpanded(const QString& itemId);
    //! Whether an entry of a plan card is open: the user's toggle, else open exactly on
    //! the newest plan.
    bool isPlanEntryExpanded(const QString& planId, const QString& entryId, bool latestPlan) const;
    void togglePlanEntry(const QString& planId, const QString& entryId, bool latestPlan);
    //! The set-up choices shown on the card of plan \a planId; null when it has none.
    VarnelSetupPtr planSetup(const QString& planId) const;
    //! Shows \a setup on the card of plan \a planId, in place of any earlier one.
    void setPlanSetup(const QString& planId, VarnelSetupPtr setup);
    //! Whether collections can be set up to read chats here (the settings can be saved).
    bool offersSetup() const;

    // Collection design (VarnelDesignHooks.cpp).
    //! Sets the progress line the panel shows while a long tool runs (none clears it) and
    //! notifies at once.
    void showProgress(std::optional<QString> text);
    //! The model knows the schema of \a collectionUid (a collection it created).
    void noteInspected(const QString& collectionUid);

    //! What the design helper reaches of this controller and its parts.
    VarnelDesignLinks designLinks();

    //! Replaces the answer of the tool call \a toolCallId by \a text; nothing when the
    //! call's result is not in the conversation.
    void writeAnswer(const std::string& toolCallId, const std::string& text);

    //! Stops the run that goes, cancels a pending notification and drops the listeners.
    //! The controller stays reset: its holder makes a new one. Does not notify.
    void reset() override;

    //! The throttle of streamed output.
    static constexpr async::Clock::Duration kNotifyThrottle{16};

signals:
    void changed();

protected:
    Future<void> onInitialize() override;
    Future<void> onInitializeError(std::exception_ptr error) override;

private:
    using Body = std::function<Future<void>(VarnelRunPtr)>;
    //! The consent check before chat content reaches the provider: asks when \a mayAsk.
    Future<bool> consentGiven(bool mayAsk);
    Future<void> exclusively(Body body, bool continuesTurn);
    //! The collection facts made fresh enough, then the workspace event when it changed.
    Future<void> announceWorkspace();
    using Settle = std::function<Future<VarnelAfterWords>()>;
    Future<void> answerTurn(VarnelRunPtr run, VarnelPendingQuestion question, VarnelExchange exchange, Settle settle,
                            bool inWords);
    Future<void> answerQuestion(VarnelExchange exchange, Settle settle, bool inWords);
    //! Counts a completion's turn and clears what a new completion clears.
    VarnelTurnStart beginCompletion(const ConversationPtr& conversation);
    //! Keeps how a completion ended.
    void endCompletion(const VarnelRunPtr& run, VarnelTurnEnd end);
    //! The tools of the main list this controller and its parts make.
    std::vector<VarnelToolEntry> toolEntries();
    //! draft_records over the current collections; stores their schema signature.
    DorvikLlmTool draftRecordsTool();
    //! Replaces draft_records in \a conversation when the schemas changed since it was built.
    void refreshDraftRecordsTool(const ConversationPtr& conversation);
    //! What the chat tools read of the page and the composer, for as long as this lives.
    VarnelOpenChat openChat();
    VarnelAttachedChats attachedChats();
    //! The media cache the media tools read through: a copy sharing this controller's.
    VarnelMediaCache sessionCache();
    //! What the record tools reach of this controller.
    VarnelRecordReach recordReach();
    QString textOf(const char* key) const;
    //! The plural text of \a key for \a count ("{}" filled with the count).
    QString pluralOf(const char* key, qint64 count) const;
    QDateTime localNow() const;

    //! Closes the conversation's staging area, when it opened one, and forgets it.
    void closeDraftStaging();
    void notify();
    void notifyThrottled();

    VarnelControllerPorts m_ports;
    RunState m_run;
    KeptState m_kept;
    ConversationState m_conv;
    ConversationPtr m_conversation;
    // Children of the controller, made in its constructor.
    VarnelReactions* m_reactions = nullptr;
    VarnelPageContext* m_pageContext = nullptr;
    VarnelTurnLoop* m_turns = nullptr;
    VarnelEdits* m_edits = nullptr;
    VarnelSetupFlow* m_setupFlow = nullptr;
    VarnelFillReports* m_fillReports = nullptr;
    VarnelRefills* m_refills = nullptr;
    VarnelFirstPasses* m_firstPasses = nullptr;
    VarnelWorkspace* m_workspace = nullptr;
    VarnelReadPathPtr m_readPath;
    std::unique_ptr<VarnelTools> m_tools;
    std::unique_ptr<VarnelMediaCache> m_mediaCache;
    std::function<void()> m_stopWatchingRuns;
    std::function<void()> m_stopWatchingFills;
    std::function<void()> m_stopWatchingCollections;
    //! The generation of the pending throttled notification; none when no timer waits.
    std::optional<unsigned> m_notifyTimer;
    unsigned m_notifyGeneration = 0;
    bool m_reset = false;
};

} // namespace pellum::dorvik::varnel
