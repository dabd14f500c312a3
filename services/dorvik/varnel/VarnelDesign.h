#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/inference/rest/AgentLoop.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelBrief.h"
#include "services/dorvik/varnel/VarnelDesignLinks.h"
#include "services/dorvik/varnel/VarnelResearch.h"
#include "services/dorvik/varnel/models/CollectionPlan.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik {
class AiAnalyticsSink;
}

namespace pellum::dorvik::varnel {


//! The assets of the design helper, read as the Qt resource ":/" + path.
inline constexpr const char* kVarnelDesignAgentAsset = "lib/services/dorvik/varnel/design_agent.md";
inline constexpr const char* kVarnelDesignExistingAsset = "lib/services/dorvik/varnel/design_existing.md";
inline constexpr const char* kVarnelDesignAfterAsset = "lib/services/dorvik/varnel/design_after.md";
//! The prompt of the readers explore sends over the chats.
inline constexpr const char* kVarnelDesignReaderAsset = "lib/services/dorvik/varnel/design_reader.md";

//! Where organise sends a request: connect without a linked chat account, design without
//! collections or for \a wants other than "fill", else fill.
VarnelOrganiseRoute varnelOrganiseRoute(bool chatsConnected, bool hasCollections, const QString& wants);
//! Whether two requests are the same, letter case and outer spaces aside.
bool varnelSameRequest(const QString& a, const QString& b);

//! What the helper understood and showed the user, before any plan.
struct VarnelUnderstanding
{
    std::optional<QString> business;
    //! Markdown shown to the user.
    QString text;
    //! What the helper did this turn.
    QStringList did;
    int chatsRead = 0;
};

//! A plan the helper showed, with the message above it.
struct VarnelPlanProposal
{
    CollectionPlanPtr plan;
    std::optional<QString> message;
};

//! \brief A helper turn ran out of time; carries the text for the assistant's model.
class VarnelStepTimeout : public std::runtime_error
{
public:
    explicit VarnelStepTimeout(const std::string& message) : std::runtime_error(message) {}
};

//! \brief One organise request: the helper's conversation, its reading, what it showed and
//! what the user answered. Lives in memory with the cards that answer it.
class VarnelDesign
{
public:
    VarnelDesign(ConversationPtr conversation, std::shared_ptr<VarnelResearch> research, QString request);

    ConversationPtr conversation;
    QString brief;
    //! The brief's owner line, which readers are given too.
    QString ownerLine;
    std::shared_ptr<VarnelResearch> research;
    std::optional<VarnelUnderstanding> understanding;
    CollectionPlanPtr plan;
    //! The proposed set-up per planned collection uid, as the plan tool's `setup` objects.
    std::map<QString, Json> presets;
    //! Texts above the set-up cards: "first_read" and "keep_updated".
    std::map<QString, QString> intros;
    std::vector<CollectionPlanPtr> createdPlans;
    std::vector<collection::Collection> createdCollections;
    //! The set-up of the created collections once one was shown; none before.
    VarnelSetupPtr setup;
    //! What this turn showed: a VarnelUnderstanding or a VarnelPlanProposal.
    std::any shown;
    bool replying = false;
    std::optional<std::vector<VarnelAsk>> questions;
    //! The move and what to say that answer_step settled this turn.
    std::optional<std::pair<QString, std::optional<QString>>> settled;
    std::size_t runStart = 0;
    //! The actions (label, says) and the ask present_understanding offered this turn.
    std::optional<std::pair<std::vector<std::pair<QString, QString>>, QString>> nextSteps;
    int stepsLeftWhenShown = 0;
    int budget = 10;
    bool filesNudged = false;
    bool readMoreNudged = false;
    QStringList userWords;
    int wordsWhenShown = 0;
    std::optional<QString> business;
    bool businessSaved = false;
    std::optional<QString> planMessage;
    bool afterCreating = false;
    bool existingShown = false;
    QString request;

    VarnelUnderstanding understood(const QString& text, std::optional<QString> business = std::nullopt) const;
    //! The last assistant text of the current run, trimmed; none without one.
    std::optional<QString> lastText() const;
    bool hasShown() const { return shown.has_value(); }
};

using VarnelDesignPtr = std::shared_ptr<VarnelDesign>;

//! A design that failed or was stopped, and how its last turn was sent: organise resumes it.
struct VarnelDesignRun
{
    VarnelDesignPtr design;
    QString message;
    int steps = 0;
};

//! Who the user is and where the workspace is.
struct VarnelOwner
{
    std::optional<QString> fullName;
    QString workspace;
    //! The workspace's country code, may be empty.
    QString country;
    //! The names of the other members.
    QStringList others;
};

//! \brief What the design reaches of its neighbours.
struct VarnelDesignPorts
{
    //! The AI service's run of a conversation; required.
    std::function<Future<AgentRunResult>(ConversationPtr, std::function<void()>)> completeConversation;
    //! Reads a prompt asset. Unset: PromptAssets::load.
    std::function<Future<std::string>(const std::string& path)> loadAsset;
    std::function<QString(const QString& key)> text;
    std::function<QString(const QString& key, qint64 count)> plural;
    std::shared_ptr<AiAnalyticsSink> analytics;
    //! The local time. Unset: now.
    std::function<QDateTime()> now;
    //! Brings what the synchronous ports answer (the chat list, the linked accounts) up to
    //! date before a design starts or resumes. Unset: nothing to do.
    std::function<Future<void>()> prepare;
    //! What the research reaches of the chat service.
    VarnelResearchPorts research;
    //! The linked chat-network accounts. Unset: none.
    std::function<std::vector<VarnelLinkedAccount>()> linkedAccounts;
    //! The phone number of the first connected account. Unset: none.
    std::function<std::optional<QString>()> chatsPhone;
    //! Who the user is; StateError without a workspace.
    std::function<Future<VarnelOwner>()> owner;
    //! The country list and the currency seam; a failure is ignored.
    std::function<Future<VarnelCountryFacts>()> countries;
    //! The workspace's business note as last loaded; none when never loaded.
    std::function<std::optional<QString>()> businessNote;
    //! Whether the signed-in user is the workspace's super-admin.
    std::function<bool()> canEditBusinessNote;
    //! Saves the note for the current workspace; answers whether it was saved.
    std::function<Future<bool>(const QString& note)> saveBusinessNote;
    //! The workspace's collections in the service's order.
    std::function<std::vector<collection::Collection>()> collections;
    //! The reviewed records of a collection.
    std::function<int(const QString& collectionUid)> recordCount;
    //! The workspace new collections belong to; required.
    std::function<QString()> workspaceUid;
    //! Creates collections in one call of the collection service.
    std::function<Future<std::vector<collection::Collection>>(std::vector<collection::Collection>)> createCollections;
    //! The set-up that takes over once a plan's collections exist: answers the first set-up
    //! step's card with \a lead above it. Answering none: the model is told the collections
    //! are ready. Unset: the controller's set-up of the design's created collections.
    std::function<Future<std::optional<VarnelNext>>(VarnelDesignPtr design, CollectionPlanPtr plan,
                                                    std::vector<collection::Collection> created, QString lead)>
        startSetup;
    //! The edits the user made on a plan's cards, "" for none. Unset: those of the set-up
    //! choices the controller shows on the plan's card.
    std::function<QString(const CollectionPlan& plan)> cardEdits;
};

//! \brief Organises the user's chats into new collections: the organise tool, the design
//! helper's conversation and its tools, the cards of what it shows, the plan and its
//! creation, and the workspace's business note.
//!
//! A child of its controller, which it reaches through its links; everything runs on the UI thread, at most one helper turn at
//! a time (the assistant runs one turn at a time).
class VarnelDesigner final : public QObject
{
    Q_OBJECT

public:
    //! \a parent is the controller \a links reach.
    VarnelDesigner(VarnelDesignLinks links, VarnelDesignPorts ports, QObject* parent);
    ~VarnelDesigner() override;

    //! The organise tool of the assistant's main list.
    DorvikLlmTool organiseTool();

    Future<VarnelDesignPtr> startDesign(std::set<QString> allowed, QString request);
    Future<VarnelDesignPtr> resumeDesign(VarnelDesignRun run);
    //! One helper turn with \a steps reading steps.
    Future<void> runDesign(VarnelDesignPtr design, QString message, int steps);
    //! The outcome shown and the card under it.
    std::pair<std::any, VarnelQuestionPtr> designShown(const VarnelDesignPtr& design);
    //! Runs the helper on what the user wrote to \a card.
    Future<VarnelNext> designWords(VarnelDesignPtr design, QString text, VarnelMoveOperation again,
                                   VarnelQuestionPtr card, std::optional<int> steps = std::nullopt);
    VarnelDone designFailed(std::exception_ptr error, const VarnelDesignPtr& design);
    QString designLeft(const VarnelDesignPtr& design) const;
    QString designSummary(const VarnelDesign& design) const;
    std::vector<DorvikLlmTool> designTools(const VarnelDesignPtr& design);
    Future<QString> designBrief(VarnelDesignPtr design);

    //! The plan of propose_plan's \a arguments and its presets by planned uid.
    //! ToolValidationException with every problem at once.
    std::pair<CollectionPlanPtr, std::map<QString, Json>> buildPlan(const Json& arguments, VarnelDesign& design);
    //! Creates the plan's collections and applies its edits; none when nothing was created.
    Future<std::optional<std::vector<collection::Collection>>>
    createPlan(CollectionPlanPtr plan, std::map<QString, collection::MediaPolicy> media = {});
    //! The card that decides a plan.
    VarnelQuestionPtr planQuestion(VarnelDesignPtr design, CollectionPlanPtr plan);
    void trackPlanAnswer(const CollectionPlan& plan, const std::string& decision);
    //! Analytics properties of each planned collection.
    std::vector<Json> describePlan(const CollectionPlan& plan) const;

    //! Saves \a text as the workspace's note; answers the sentence for the model, "" when
    //! nothing was saved.
    Future<QString> saveBusinessContext(QString text);
    //! Saves \a business once per design, only for the workspace's super-admin.
    Future<void> saveDesignBusiness(VarnelDesignPtr design, std::optional<QString> business);
    bool canEditBusinessNote() const;

    bool isDesigning() const { return m_isDesigning; }
    const std::optional<VarnelDesignRun>& designRun() const { return m_designRun; }
    int planRevision() const { return m_planRevision; }
    CollectionPlanPtr latestPlan() const { return m_latestPlan; }

private:
    QString textOf(const char* key) const;
    QString pluralOf(const char* key, qint64 count) const;
    QString joined(const QStringList& items) const;
    QDateTime localNow() const;
    Future<std::string> asset(const char* path);
    ConversationPtr newHelperConversation(const VarnelDesignPtr& design) const;
    Future<QString> restartDesignIfLarge(VarnelDesignPtr design, QString message);
    Future<void> designBody(VarnelDesignPtr design);
    void onHelperUpdate(const VarnelDesignPtr& design, std::shared_ptr<QString> lastHeading);
    void completeTurn(VarnelDesign& design);
    Future<ToolAnswer> organiseCall(std::string callId, Json arguments, ConversationPtr conversation);
    //! explore: up to six readers over \a design's research at once, each with a turn of its
    //! own; their reports in task order.
    DorvikLlmTool exploreTool(const VarnelDesignPtr& design);
    Future<ToolAnswer> exploreCall(VarnelDesignPtr design, std::string callId, Json arguments,
                                   ConversationPtr conversation);
    //! Runs one reader on \a task with \a chats (the chat list's first page) as its brief,
    //! stopped with \a parent under \a listenerKey; its report, or why it has none.
    Future<QString> runReader(VarnelDesignPtr design, QString task, QString chats, ConversationPtr parent,
                              std::string listenerKey);
    //! ToolValidationException while a first set-up step the user wrote to waits.
    void refuseWhileSetUp() const;
    Future<ToolAnswer> proposePlanCall(VarnelDesignPtr design, Json arguments, ToolPreviewCallback preview);
    VarnelQuestionPtr overviewQuestion(const VarnelDesignPtr& design);
    VarnelQuestionPtr helperAskQuestion(const VarnelDesignPtr& design, std::vector<VarnelAsk> asks);
    Future<VarnelAfterWords> planReply(VarnelDesignPtr design, CollectionPlanPtr plan, VarnelReply reply);
    Future<VarnelAfterWords> planWords(VarnelDesignPtr design, CollectionPlanPtr plan, VarnelQuestionPtr card,
                                       QString text);
    std::string sessionId() const;
    //! What the user changed on \a plan's cards, as the model is told it; "" for nothing.
    QString cardEditsOf(const VarnelDesign& design, const CollectionPlan& plan) const;
    //! The controller's set-up step card for the collections \a design created, carrying the
    //! choices made on the plan's card (\a planCard, may be null).
    Future<std::optional<VarnelNext>> setupOfDesign(VarnelDesignPtr design, QString lead, VarnelSetupPtr planCard);
    //! Puts the set-up choices of \a plan's collections on its card, as the design proposed
    //! them; nothing while setting up is not offered.
    Future<void> showPlanSetup(VarnelDesignPtr design, CollectionPlanPtr plan);
    std::optional<std::string> traceOf(const CollectionPlan& plan) const;
    void showProgress(std::optional<QString> text);

    VarnelDesignLinks m_links;
    VarnelDesignPorts m_ports;
    std::string m_promptTemplate;
    //! The readers' prompt, loaded for the first reader.
    std::string m_readerPrompt;
    bool m_isDesigning = false;
    std::optional<async::Clock::Duration> m_designStartedAt;
    int m_planRevision = 0;
    CollectionPlanPtr m_latestPlan;
    std::map<QString, std::optional<std::string>> m_planTraceIds;
    std::map<QString, async::Clock::Duration> m_planShownAt;
    std::optional<VarnelDesignRun> m_designRun;
};

//! The design's proposal for each of \a uids it has a preset for, with the origin collection
//! named by its "from_records_of" among \a existing.
std::map<QString, VarnelSetupPreset> varnelPresetsOf(const VarnelDesign& design, const std::vector<QString>& uids,
                                                     const std::vector<collection::Collection>& existing);

//! Runs \a body; when it has not finished within \a limit, calls \a stop, waits for it and
//! fails with VarnelStepTimeout(\a message).
Future<void> varnelWithinLimit(std::function<Future<void>()> body, async::Clock::Duration limit, std::string message,
                               std::function<Future<void>()> stop);

} // namespace pellum::dorvik::varnel
