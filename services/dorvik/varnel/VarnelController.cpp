/*
 * Builds the assistant's helper objects, connects them through callbacks and holds the state they
 * share: the current conversation, the run in progress, notes on the conversation and longer-kept
 * counts and caches. The helpers reach that state mostly through a guarded pointer to the
 * controller, so calls after its destruction get an empty or failed answer. Initialization loads
 * the prompts, registers the watchers and makes a conversation before the status turns active;
 * reset stops the run and removes the watchers. Screens learn of changes through one signal, sent
 * at once or throttled while text streams in.
 */
#include "services/dorvik/varnel/VarnelController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "services/dorvik/agents/PromptAssets.h"
#include "services/dorvik/drafting/DraftRecordsTool.h"
#include "services/dorvik/varnel/VarnelExtractionStatus.h"
#include "services/dorvik/varnel/VarnelMediaCache.h"

#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>

namespace pellum::dorvik::varnel {

// The order of construction matters: the optional helpers and the read path are made before the
// tool list, because toolEntries() looks at which of them exist to decide what is offered.
VarnelController::VarnelController(VarnelControllerPorts ports, QObject* parent)
    : QObject(parent), Initializer("VarnelController"), m_ports(std::move(ports))
{
    // These five are needed whatever the program offers. Other ports may be unset, and their
    // absence leaves out a helper or a tool, or selects a default.
    requirePorts("VarnelController", {{"initializeServices", bool(m_ports.initializeServices)},
                                      {"completeConversation", bool(m_ports.completeConversation)},
                                      {"aiTermsAccepted", bool(m_ports.aiTermsAccepted)},
                                      {"acceptAiTerms", bool(m_ports.acceptAiTerms)},
                                      {"collectionEnvironment", m_ports.collectionEnvironment != nullptr}});
    // Both defaults are filled in before the helpers copy their ports and before onInitialize()
    // calls them without a check.
    if (!m_ports.loadAsset)
        m_ports.loadAsset = [](const std::string& path) { return PromptAssets::load(path); };
    if (!m_ports.draftingRules)
        m_ports.draftingRules = [] { return DraftRecordsTool::rules(false, false); };
    // Becomes null when the controller is destroyed, so the callbacks that capture it test it
    // before touching any member.
    QPointer<VarnelController> self(this);
    const auto notifying = [self] {
        if (self)
            self->notify();
    };
    // Two views of the same conversation: current gives it whatever the status, active gives it
    // only while the status is active. Reactions get the stricter one; the helpers that work on
    // turns, pages and edits get the other.
    const auto current = [self] { return self ? self->m_conversation : nullptr; };
    const auto active = [self] { return self ? self->conversation() : nullptr; };
    m_reactions = new VarnelReactions({.conversation = active,
                                       .turnCount = [self] { return self ? self->m_conv.turnCount : 0; },
                                       .notify = notifying,
                                       .analytics = m_ports.analytics,
                                       .analyticsConsent = m_ports.analyticsConsent,
                                       .share = m_ports.share,
                                       .shareDownloadLimit = m_ports.shareDownloadLimit},
                                      this);
    m_pageContext = new VarnelPageContext({.conversation = current,
                                           .offered = [self] { return self ? self->offeredTools() : VarnelOffered{}; },
                                           .notify = notifying,
                                           .collectionEnvironment = m_ports.collectionEnvironment,
                                           .fetchRoom = m_ports.fetchRoom,
                                           .collectionName = m_ports.collectionName,
                                           .recordOfUid = m_ports.recordOfUid},
                                          this);
    m_turns = new VarnelTurnLoop(
        {.conversation = current,
         .completeConversation = m_ports.completeConversation,
         .loadAsset = m_ports.loadAsset,
         .collectionEnvironment = m_ports.collectionEnvironment,
         .notify = notifying,
         .notifyStreamed =
             [self] {
                 // Streamed text arrives in many small pieces, so it goes through the throttle,
                 // and a controller that was reset in the meantime stays silent.
                 if (self && self->m_run.status == VarnelStatus::active)
                     self->notifyThrottled();
             },
         .beginCompletion =
             [self](const ConversationPtr& conversation) {
                 return self ? self->beginCompletion(conversation) : VarnelTurnStart{};
             },
         .endCompletion =
             [self](const VarnelRunPtr& run, VarnelTurnEnd end) {
                 if (self)
                     self->endCompletion(run, std::move(end));
             },
         .userMessageAdded =
             [self] {
                 if (!self)
                     return;
                 ++self->m_kept.userMessageCount;
                 self->notify();
             },
         .announcePage = [self] { return self ? self->m_pageContext->announcePageIfChanged() : Future<void>::ready(); },
         .announceWorkspace = [self] { return self ? self->announceWorkspace() : Future<void>::ready(); },
         .attachedEvents =
             [self] { return self ? self->m_reactions->attachedEvents() : std::vector<chat::ChatEventPtr>{}; },
         .clearAttachedEvents =
             [self] {
                 if (self)
                     self->m_reactions->clearAllEvents();
             },
         .takeContextRooms =
             [self] {
                 if (!self)
                     return std::vector<chat::ChatRoom>{};
                 // Copied before clearContextRooms() empties the source. The remembered ids change
                 // only when rooms were attached: after a turn with rooms A and B, a turn without
                 // rooms keeps {A, B}, and a later turn with C leaves {C}. The chat tools and the
                 // read path read these ids through attachedChats() and attachedRooms.
                 std::vector<chat::ChatRoom> rooms = self->m_reactions->contextRooms();
                 if (!rooms.empty()) {
                     self->m_reactions->clearContextRooms();
                     self->m_conv.composerRoomIds.clear();
                     for (const chat::ChatRoom& room : rooms)
                         self->m_conv.composerRoomIds.insert(room.id());
                 }
                 return rooms;
             },
         .offered = [self] { return self ? self->offeredTools() : VarnelOffered{}; },
         .hasOpenRoom = [self] { return self && self->m_pageContext->state().openRoom.has_value(); },
         .renderAttached = m_ports.renderAttached,
         .surfaceClosedCount = [self] { return self ? self->m_kept.surfaceClosedCount : 0; },
         .analytics = m_ports.analytics,
         .reportError = m_ports.reportError,
         .inBackground = m_ports.inBackground,
         .now = [self] { return self ? self->localNow() : QDateTime::currentDateTime(); }},
        this);
    m_fillReports = new VarnelFillReports(
        {.conversation = current,
         .mayReport =
             [self] {
                 // A report on a finished fill would start a model run of its own, so it waits
                 // until no run is going, no question is open and the controller is active and not
                 // reset.
                 return self && !self->m_run.run && !self->m_conv.pendingQuestion
                        && self->m_run.status == VarnelStatus::active && !self->m_reset;
             },
         .consentGiven = [self] { return self ? self->consentGiven(false) : Future<bool>::ready(false); },
         .runReport =
             [self] {
                 if (!self)
                     return Future<void>::ready();
                 // The completion is handed to exclusively() as a body instead of being started
                 // here, so the run it works on comes from there. The pointer is tested again
                 // inside because the body may be called later than this callback.
                 Body body = [self](VarnelRunPtr run) {
                     return self ? self->m_turns->completion(std::move(run), "fill_finished") : Future<void>::ready();
                 };
                 return self->exclusively(std::move(body), false);
             },
         .takeUnlisted = m_ports.takeUnlisted,
         .collections = m_ports.collections.types,
         .draftsOfRun = m_ports.draftsOfRun,
         .currentFill = m_ports.currentFill,
         .notify = notifying,
         .knownRecords = m_kept.knownRecords},
        this);
    m_edits = new VarnelEdits(
        {.collections = m_ports.collections,
         .conversation = current,
         .offered = [self] { return self ? self->offeredTools() : VarnelOffered{}; },
         .notify = notifying,
         .setProgress =
             [self](std::optional<QString> text) {
                 // Sets the text without telling the screens; the edits have the notify port for
                 // that. The setup flow gets showProgress() instead.
                 if (self)
                     self->m_run.progressText = std::move(text);
             },
         .ask = [self](const std::string& toolCallId, VarnelQuestionPtr question,
                       const ConversationPtr& conversation) {
             // The tool call still needs a result when the controller is gone, so it gets the same
             // waiting text that stands for an open question.
             return self ? self->ask(toolCallId, std::move(question), conversation) : std::string(kVarnelWaitingText);
         },
         .isInspected = [self](const QString& uid) { return self && self->m_conv.inspectedCollections.count(uid) > 0; },
         .noteInspected = [self](const QString& uid) {
             if (self)
                 self->noteInspected(uid);
         },
         .takeUnlistedNoted = [self](const QString& uid) { return self && self->m_fillReports->takeUnlistedNoted(uid); },
         .settleHeardAbout = [self](VarnelTool tool) {
             if (!self)
                 return;
             // Drops each heard question that names this tool among its other tools. If one
             // question lists update_collection and another does not, settling update_collection
             // removes the first and keeps the second.
             std::erase_if(self->m_conv.heardQuestions, [tool](const VarnelHeardQuestion& heard) {
                 return std::any_of(heard.heard.otherTools.begin(), heard.heard.otherTools.end(),
                                    [tool](const auto& other) { return other.first == tool; });
             });
         },
         .collectionNamesLine = [self] { return self ? self->collectionNamesLine() : QStringLiteral("none"); },
         .text = m_ports.text,
         .plural = m_ports.plural,
         .reportError = m_ports.reportError},
        this);
    m_setupFlow = new VarnelSetupFlow(
        {.setup = m_ports.setup,
         .collections = m_ports.collections.types,
         .conversation = current,
         .showProgress =
             [self](std::optional<QString> text) {
                 if (self)
                     self->showProgress(std::move(text));
             },
         .ask = [self](const std::string& toolCallId, VarnelQuestionPtr question,
                       const ConversationPtr& conversation) {
             return self ? self->ask(toolCallId, std::move(question), conversation) : std::string(kVarnelWaitingText);
         },
         .heard = [this]() -> const std::vector<VarnelHeardQuestion>& { return m_conv.heardQuestions; },
         .dropHeard = [self](const std::function<bool(const VarnelHeardQuestion&)>& which) {
             // Erases from the very list that the heard callback hands out by reference, so
             // references and iterators into that list must not be kept across this call.
             if (self)
                 std::erase_if(self->m_conv.heardQuestions, which);
         },
         .noteQueuedRead = [self](ConversationPtr conversation, std::vector<collection::Collection> collections,
                                  Future<extraction::ExtractionFillStart> queued) {
             if (self)
                 self->m_fillReports->noteQueuedRead(std::move(conversation), std::move(collections), std::move(queued));
         },
         .collectionNamesLine = [self] { return self ? self->collectionNamesLine() : QStringLiteral("none"); },
         .analytics = m_ports.analytics,
         .text = m_ports.text},
        this);
    // Without all three ports m_refills stays null. That one pointer then decides whether
    // fill_records is offered, whether the first passes can start a refill and whether
    // startRefill() fails.
    if (m_ports.collections.types && m_ports.collections.refillTarget && m_ports.collections.startRefill)
        m_refills = new VarnelRefills(
            {.collections = m_ports.collections,
             .conversation =
                 [self]() -> ConversationPtr {
                     if (!self)
                         return nullptr;
                     // The run's own conversation comes first, so a refill asked for by a running
                     // turn is tied to the conversation of that turn even if the current one has
                     // been replaced since. Without a run the current conversation is used.
                     return self->m_run.run && self->m_run.run->conversation ? self->m_run.run->conversation
                                                                            : self->m_conversation;
                 },
             .noteQueued =
                 [self](ConversationPtr conversation, std::vector<collection::Collection> collections,
                        Future<extraction::ExtractionFillStart> queued, QString filling) {
                     if (self)
                         self->m_fillReports->noteQueuedRead(std::move(conversation), std::move(collections),
                                                             std::move(queued), std::move(filling));
                 },
             .collectionNamesLine = [self] { return self ? self->collectionNamesLine() : QStringLiteral("none"); },
             .text = m_ports.text},
            this);
    const VarnelSetupPorts& setup = m_ports.setup;
    // The first passes need every one of these ports; with one missing, m_firstPasses stays null
    // and acceptFillOffer() answers with an error.
    if (m_ports.collections.types && setup.visibleRoomIds && setup.agent && setup.organisation && setup.backendUser
        && setup.beginFill) {
        VarnelFirstPassesPorts passes;
        passes.setup = setup;
        passes.collections = m_ports.collections.types;
        passes.conversation = [self]() -> ConversationPtr {
            if (!self)
                return nullptr;
            // Same choice as for the refills: the conversation of the run in progress before the
            // current one.
            return self->m_run.run && self->m_run.run->conversation ? self->m_run.run->conversation : self->m_conversation;
        };
        passes.noteQueued = [self](ConversationPtr conversation, std::vector<collection::Collection> collections,
                                   Future<extraction::ExtractionFillStart> queued) {
            if (self)
                self->m_fillReports->noteQueuedRead(std::move(conversation), std::move(collections), std::move(queued));
        };
        // Captures a copy of the port, not the controller, so it needs no check for a destroyed
        // owner. The port's result is dropped here, as only its effect on the given uid is wanted.
        if (m_ports.takeUnlisted)
            passes.dropUnlisted = [take = m_ports.takeUnlisted](const QString& uid) { take(uid); };
        passes.refillTarget = m_ports.collections.refillTarget;
        // Left unset when there are no refills, so the first passes can tell that case from a
        // refill that failed.
        if (m_refills)
            passes.startRefill = [self](extraction::ExtractionRefillTarget target) {
                // A failed future carries the same error that guarded waits raise for a lost
                // owner, so callers handle both in one place.
                return self ? self->startRefill(std::move(target))
                            : Future<extraction::ExtractionFillStart>::failed(
                                  std::make_exception_ptr(async::OwnerGoneError()));
            };
        passes.offer = m_ports.fillOffer;
        m_firstPasses = new VarnelFirstPasses(std::move(passes), this);
    }
    if (m_ports.workspace.identity) {
        // Works on a copy because the conversation callback is replaced with the controller's own;
        // m_ports keeps what the caller passed in.
        VarnelWorkspacePorts workspace = m_ports.workspace;
        workspace.conversation = current;
        m_workspace = new VarnelWorkspace(std::move(workspace), this);
    }
    // Starts from the caller's ports and overwrites those that depend on the controller's state.
    // The clock and the collections are replaced only where the caller left them unset.
    VarnelReadPathPorts read = m_ports.readPath;
    read.openRoom = [self]() -> std::optional<QString> {
        if (!self || !self->m_pageContext->state().openRoom)
            return std::nullopt;
        return self->m_pageContext->state().openRoom->id();
    };
    // The ids are held in a std::set, so the vector comes out sorted and without duplicates, not
    // in the order in which the rooms were attached.
    read.attachedRooms = [self] {
        return self ? std::vector<QString>(self->m_conv.composerRoomIds.begin(), self->m_conv.composerRoomIds.end())
                    : std::vector<QString>{};
    };
    read.importKey = [self] { return self ? self->m_conv.importWaitNote : std::nullopt; };
    read.setImportKey = [self](std::optional<QString> key) {
        if (self)
            self->m_conv.importWaitNote = std::move(key);
    };
    read.noteQueued = [self](QString conversationId, std::vector<collection::Collection> collections,
                             Future<extraction::ExtractionFillStart> queued) {
        if (!self)
            return;
        // The read path names a conversation by id, so the id has to be matched to a live object:
        // first the run's conversation, then the current one. If the run works on "a" while the
        // current one is "b", a read queued for "a" goes to the run's conversation; for "c"
        // nothing is noted.
        ConversationPtr conversation;
        if (self->m_run.run && QString::fromStdString(self->m_run.run->conversation->id) == conversationId)
            conversation = self->m_run.run->conversation;
        else if (self->m_conversation && QString::fromStdString(self->m_conversation->id) == conversationId)
            conversation = self->m_conversation;
        if (conversation)
            self->m_fillReports->noteQueuedRead(std::move(conversation), std::move(collections), std::move(queued));
    };
    // Looks at m_tools when called, not now: the tool list is built after the read path and is
    // still null at this point.
    read.offers = [self](VarnelTool tool) { return self && self->m_tools && self->m_tools->builds(tool); };
    read.startingText = [self] { return self ? self->textOf("varnel.fill.starting") : QString(); };
    if (!read.now)
        read.now = [self] { return self ? self->localNow() : QDateTime::currentDateTime(); };
    if (!read.collections)
        read.collections = m_ports.collections.types;
    m_readPath = std::make_shared<VarnelReadPath>(std::move(read));
    // Must follow m_readPath, which toolEntries() copies and dereferences while it builds the
    // entries.
    m_tools = std::make_unique<VarnelTools>(toolEntries(), m_ports.moreTools, m_kept.repeatCounts);
}

VarnelController::~VarnelController() = default;

// Hides the conversation before the start has finished, after a failed start and after a reset,
// even though m_conversation may still be set.
ConversationPtr VarnelController::conversation() const
{
    return m_run.status == VarnelStatus::active ? m_conversation : nullptr;
}

// Adds the running stretch to the time already counted. With 40 seconds counted before and a run
// started 5 seconds ago the answer is 45 seconds; once no run is going it is the stored total
// alone.
async::Clock::Duration VarnelController::workedFor() const
{
    if (m_run.run && m_run.runStartedAt)
        return m_run.workedBefore + (async::Clock::now() - *m_run.runStartedAt);
    return m_run.workedBefore;
}

// System and tool messages do not count, so a conversation that holds just its system prompt
// answers false. An assistant message is enough, even without one from the user.
bool VarnelController::hasUserMessages() const
{
    if (m_run.status != VarnelStatus::active || !m_conversation)
        return false;
    for (const MessagePtr& message : m_conversation->messages) {
        if (message && (message->role() == DorvikLlmMessageRole::user || message->role() == DorvikLlmMessageRole::assistant))
            return true;
    }
    return false;
}

QString VarnelController::collectionNamesLine() const
{
    QStringList names;
    // A set collectionNames port decides alone: if it returns no names the line reads "none", and
    // the collections port is not asked. Two names give "Orders, Visits".
    if (m_ports.collectionNames) {
        for (const QString& name : m_ports.collectionNames())
            names << name;
    } else if (m_ports.collections.types) {
        for (const collection::Collection& type : m_ports.collections.types())
            names << type.name();
    }
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

// Read from the tools the conversation carries, not from m_tools, so callers learn what the model
// can call in that conversation.
VarnelOffered VarnelController::offeredTools() const
{
    return m_conversation ? varnelOfferedBy(m_conversation->tools()) : VarnelOffered{};
}

std::vector<DorvikLlmTool> VarnelController::tools() const
{
    return m_tools->build();
}

// Without a text port the key itself is returned, so a missing translation source shows as a
// readable key instead of an empty text.
QString VarnelController::textOf(const char* key) const
{
    const QString k = QString::fromLatin1(key);
    return m_ports.text ? m_ports.text(k) : k;
}

QString VarnelController::pluralOf(const char* key, qint64 count) const
{
    const QString k = QString::fromLatin1(key);
    return m_ports.plural ? m_ports.plural(k, count) : k;
}

QDateTime VarnelController::localNow() const
{
    return m_ports.now ? m_ports.now() : QDateTime::currentDateTime();
}

Future<extraction::ExtractionFillStart> VarnelController::startRefill(extraction::ExtractionRefillTarget target,
                                                                      std::optional<QString> instructions)
{
    // Reported through the future instead of a throw, so callers meet this error where they await
    // the result, like any other failure to start.
    if (!m_refills)
        return Future<extraction::ExtractionFillStart>::failed(
            std::make_exception_ptr(StateError("Refills are not offered here")));
    return m_refills->startRefill(std::move(target), std::move(instructions));
}

Future<void> VarnelController::acceptFillOffer()
{
    if (!m_firstPasses)
        return Future<void>::failed(std::make_exception_ptr(StateError("First reads are not offered here")));
    return m_firstPasses->acceptFillOffer();
}

// Nothing is stored in the kept state until the services, the prompt and the rules have all
// succeeded, so a failed start can be tried again from the beginning.
Future<void> VarnelController::onInitialize()
{
    // Started together; each is awaited in turn, so the slowest decides.
    Future<void> services = m_ports.initializeServices();
    Future<std::string> prompt = m_ports.loadAsset(kVarnelSystemPromptAsset);
    Future<std::string> rules = m_ports.draftingRules();
    std::exception_ptr failure;
    try {
        co_await guarded(this, services);
    } catch (...) {
        // Held back instead of raised here, so that the prompt and rules started above are awaited
        // before this function leaves with an error.
        failure = std::current_exception();
    }
    std::string promptText;
    std::string rulesText;
    try {
        promptText = co_await guarded(this, prompt);
        rulesText = co_await guarded(this, rules);
    } catch (...) {
        // The earliest error wins: if the services and the prompt both fail, the services' error
        // is the one rethrown below.
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    m_kept.systemPromptTemplate = std::move(promptText);
    m_kept.draftingRules = std::move(rulesText);

    if (m_ports.loadBusinessNote) {
        // Built outside the try block: g++ 12 destroys temporaries of a co_await inside one
        // twice.
        Future<void> note = async::withTimeout(m_ports.loadBusinessNote(), std::chrono::seconds(5));
        // A timeout or a failed load of the note is swallowed and the start goes on. A lost owner
        // is passed on, since the lines below use members.
        try {
            co_await guarded(this, note);
        } catch (const async::OwnerGoneError&) {
            throw;
        } catch (...) {
            // The note only enriches the design prompts; the assistant works without it.
        }
    }

    // Made once: a start that failed after this point keeps it for the next try.
    if (!m_mediaCache)
        m_mediaCache = std::make_unique<VarnelMediaCache>(m_ports.mediaReadings);

    QPointer<VarnelController> self(this);
    // The stored stop function doubles as a mark that the watcher is registered. A second try
    // after a failed start finds it set and does not register twice; the same holds for the two
    // watchers below.
    if (m_ports.watchExtractionRuns && !m_stopWatchingRuns) {
        m_stopWatchingRuns = m_ports.watchExtractionRuns([self] {
            if (self)
                if (self->m_workspace)
                    self->m_workspace->factsStale();
        });
    }
    if (m_ports.watchFinishedFills && !m_stopWatchingFills) {
        m_stopWatchingFills = m_ports.watchFinishedFills([self](const VarnelFinishedFill& fill) {
            if (!self)
                return;
            // What the fill read changes what is new in the chats.
            if (self->m_workspace)
                self->m_workspace->factsStale();
            // Comes after the facts are marked stale, so that whatever the report sets off does
            // not work from workspace facts older than the fill.
            self->m_fillReports->fillFinished(fill);
        });
    }
    if (m_ports.watchCollections && !m_stopWatchingCollections) {
        // The open record is re-resolved by the page context; until a page is open there
        // is nothing to re-resolve, and the screens re-read on the notification.
        m_stopWatchingCollections = m_ports.watchCollections("varnel_open_page", [self] {
            if (self && self->m_run.status == VarnelStatus::active)
                self->notify();
        });
    }

    // The conversation is made before the status changes, so a screen that reacts to the
    // notification below finds both an active status and a conversation to show.
    newConversation();
    m_run.status = VarnelStatus::active;
    notify();
}

Future<void> VarnelController::onInitializeError(std::exception_ptr error)
{
    m_run.status = VarnelStatus::error;
    // The translated text carries a "{}" placeholder for the error. Without a text port the bare
    // key has none, so the error text does not appear in the message.
    m_run.errorMessage = textOf("errors.app_init_failed").replace(QStringLiteral("{}"), QString::fromStdString(errorText(error)));
    notify();
    co_return;
}

// Shuts the controller down for its users without destroying it. The status changes first, because
// the steps after it may call back into code that checks for an active controller.
void VarnelController::reset()
{
    m_reset = true;
    // The dropped controller is no longer active: a run that outlives the reset ends on it
    // without notifying.
    m_run.status = VarnelStatus::initial;
    // The stop is not waited for; the run may end later, when the status is no longer active.
    if (m_run.run)
        async::detach(m_run.run->conversation->stopGeneration(), "VARNEL: stop at reset");
    // Clearing the mark also turns a throttled notification that is already scheduled into a
    // no-op.
    m_notifyTimer.reset();
    closeDraftStaging();
    m_kept.subAgentCache->clear();
    // The member is emptied before the stop function is called, so a repeated reset does not call
    // it again and a later initialization sees no watcher registered.
    if (m_stopWatchingRuns)
        std::exchange(m_stopWatchingRuns, {})();
    if (m_stopWatchingCollections)
        std::exchange(m_stopWatchingCollections, {})();
    if (m_stopWatchingFills)
        std::exchange(m_stopWatchingFills, {})();
}

void VarnelController::closeDraftStaging()
{
    // The staging may exist without a close function, so both are tested. Resetting it makes the
    // next draft open a new one.
    if (m_conv.draftStaging && m_conv.draftStaging->close)
        m_conv.draftStaging->close();
    m_conv.draftStaging.reset();
}

void VarnelController::notify()
{
    // An immediate notification covers whatever a pending throttled one would have announced, so
    // the pending one is cancelled here.
    m_notifyTimer.reset();
    emit changed();
}

// The first call starts a wait and further calls during it are dropped, so a burst of calls leads
// to one signal at the end of the wait, showing the state of that moment.
void VarnelController::notifyThrottled()
{
    if (m_notifyTimer)
        return;
    // The number tells a scheduled callback whether it is still the current one. If wait 4 is
    // cancelled by notify() and wait 5 starts soon after, the callback of 4 finds 5 stored and
    // returns, leaving 5 its full wait.
    const unsigned generation = ++m_notifyGeneration;
    m_notifyTimer = generation;
    QPointer<VarnelController> self(this);
    async::Clock::schedule(kNotifyThrottle, [self, generation] {
        if (!self || self->m_notifyTimer != generation)
            return;
        // Cleared before the signal, so a listener that causes another throttled notification can
        // start a new wait.
        self->m_notifyTimer.reset();
        if (self->m_run.status == VarnelStatus::active)
            emit self->changed();
    });
}

int VarnelController::aiSurfaceClosed()
{
    // Answers the count before this closing: the first call returns 0 and leaves 1, which is what
    // surfaceClosedCount then reports to the turn loop.
    return m_kept.surfaceClosedCount++;
}

VarnelMediaCache VarnelController::sessionCache()
{
    // Tools may ask for the cache before initialization has reached the point of making it, so
    // whichever comes first creates it and the other finds it there.
    if (!m_mediaCache)
        m_mediaCache = std::make_unique<VarnelMediaCache>(m_ports.mediaReadings);
    return *m_mediaCache;
}

VarnelOpenChat VarnelController::openChat()
{
    // Returns a function rather than a value, so a tool built once still sees the chat that is
    // open at the time of each call.
    return [self = QPointer<VarnelController>(this)]() -> std::optional<QString> {
        return self ? self->m_pageContext->state().openRoomId : std::nullopt;
    };
}

VarnelAttachedChats VarnelController::attachedChats()
{
    return [self = QPointer<VarnelController>(this)] {
        return self ? self->m_conv.composerRoomIds : std::set<QString>{};
    };
}

// Whether a tool is offered is decided here, once, while its maker runs later when the list is
// built. The makers capture the controller itself and depend on it outliving m_tools' use of them.
std::vector<VarnelToolEntry> VarnelController::toolEntries()
{
    // Unset makers are tools this program does not offer; VarnelTools puts the rest in the
    // main list's order and wraps them.
    const auto when = [](bool offered, std::function<DorvikLlmTool()> make) {
        return offered ? std::move(make) : std::function<DorvikLlmTool()>{};
    };
    // One port stands for each group of tools: saveAgent for the setup tools, timeline for the
    // chat tools, download for the media tools. The other ports of a group do not influence the
    // offer.
    const bool collections = bool(m_ports.collections.types);
    const bool setup = bool(m_ports.setup.saveAgent);
    std::shared_ptr<VarnelExtractionStatusSource> status = m_ports.extractionStatus;
    // The makers hold their own shared pointer, so the read path stays alive as long as an entry
    // refers to it.
    const VarnelReadPathPtr readPath = m_readPath;
    const bool chats = bool(m_ports.chatReads.timeline);
    const bool media = bool(m_ports.mediaReads.download);
    return {
        {VarnelTool::searchRecords,
         when(bool(m_ports.searchRecords), [this] { return m_ports.searchRecords(recordReach()); })},
        {VarnelTool::clearFilters, [this] { return m_pageContext->clearFiltersTool(); }},
        {VarnelTool::draftRecords, when(bool(m_ports.draftRecords), [this] { return draftRecordsTool(); })},
        {VarnelTool::extractionStatus,
         when(status != nullptr,
              [status] { return ExtractionStatusTool::asTool(status, wireName(VarnelTool::extractionStatus)); })},
        {VarnelTool::inspectCollection, when(collections, [this] { return m_edits->inspectCollectionTool(); })},
        {VarnelTool::setFileReading, when(setup, [this] { return m_setupFlow->setFileReadingTool(); })},
        {VarnelTool::setKeepUpToDate, when(setup, [this] { return m_setupFlow->setKeepUpToDateTool(); })},
        {VarnelTool::readChats,
         when(readPath->offered(), [readPath] { return readPath->readChatsTool(); })},
        {VarnelTool::fillRecords, when(m_refills != nullptr, [this] { return m_refills->fillRecordsTool(); })},
        {VarnelTool::pickChats, when(bool(m_ports.scope.visibleRooms), [this] { return pickChatsTool(); })},
        {VarnelTool::answerStep, [this] { return m_setupFlow->answerStepTool(); }},
        {VarnelTool::suggestNext, [this] { return suggestNextTool(); }},
        {VarnelTool::askUser, [this] { return askUserTool(); }},
        {VarnelTool::updateCollection, when(collections, [this] { return m_edits->updateCollectionTool(); })},
        {VarnelTool::describeImage, when(media, [this] {
             // The three media tools draw on the same session cache and the same message registry
             // of the conversation, both fetched when the tool is made, not when the entry is
             // listed.
             return VarnelMediaTools::describeImage(sessionCache(), m_ports.mediaReads, wireName(VarnelTool::describeImage),
                                                    m_conv.messageRegistry);
         })},
        {VarnelTool::transcribeVoiceNote, when(media, [this] {
             return VarnelMediaTools::transcribeVoiceNote(sessionCache(), m_ports.mediaReads,
                                                          wireName(VarnelTool::transcribeVoiceNote), m_conv.messageRegistry);
         })},
        {VarnelTool::readDocument, when(media, [this] {
             return VarnelMediaTools::readDocument(sessionCache(), m_ports.mediaReads, wireName(VarnelTool::readDocument),
                                                   m_conv.messageRegistry);
         })},
        {VarnelTool::listChats, when(chats, [this] {
             return VarnelChatTools::listChats(m_ports.chatReads, attachedChats(), wireName(VarnelTool::listChats), openChat());
         })},
        {VarnelTool::fetchChatMessages, when(chats, [this] {
             // Unlike the chat list above, this tool and the search below also get the
             // conversation's message registry, which the media tools receive too.
             return VarnelChatTools::fetchChatMessages(m_ports.chatReads, attachedChats(),
                                                       wireName(VarnelTool::fetchChatMessages), openChat(),
                                                       m_conv.messageRegistry);
         })},
        {VarnelTool::searchChatMessages, when(chats, [this] {
             return VarnelChatTools::searchChatMessages(m_ports.chatReads, attachedChats(),
                                                        wireName(VarnelTool::searchChatMessages), openChat(),
                                                        m_conv.messageRegistry);
         })},
    };
}

DorvikLlmTool VarnelController::draftRecordsTool()
{
    const std::vector<collection::Collection> collections =
        m_ports.collections.types ? m_ports.collections.types() : std::vector<collection::Collection>{};
    // Remembers which schemas the tool was built from; refreshDraftRecordsTool() compares against
    // this to see whether the tool is out of date. Building the tool anywhere else would leave the
    // mark behind.
    m_kept.draftToolSignature = varnelSchemaSignature(collections);
    VarnelRecordReach reach = recordReach();
    // Whether the draft fields are typed depends on how many collections there are, so adding or
    // removing one can change the shape of the tool.
    reach.typedFields = varnelTypedDraftFields(collections.size());
    return m_ports.draftRecords(reach);
}

// Swaps the draft tool of a running conversation when the collections have changed since it was
// built. With unchanged schemas it returns early and the conversation keeps its tool.
void VarnelController::refreshDraftRecordsTool(const ConversationPtr& conversation)
{
    if (!m_ports.draftRecords || !conversation)
        return;
    const std::vector<collection::Collection> collections =
        m_ports.collections.types ? m_ports.collections.types() : std::vector<collection::Collection>{};
    if (varnelSchemaSignature(collections) == m_kept.draftToolSignature)
        return;
    // A conversation that was not given the tool does not gain it here. The remembered signature
    // stays as it was, so the comparison is made again on the next call.
    if (!varnelOfferedBy(conversation->tools()).count(wireName(VarnelTool::draftRecords)))
        return;
    conversation->replaceTool(draftRecordsTool());
}

VarnelRecordReach VarnelController::recordReach()
{
    QPointer<VarnelController> self(this);
    VarnelRecordReach reach;
    // The same known records also go to the fill reports, and the repeat counts below also go to
    // the tool list, so these parts work from the same kept state.
    reach.knownRecords = m_kept.knownRecords;
    reach.subAgentCache = m_kept.subAgentCache;
    reach.showSearch = [self](RecordSearch search) -> Future<std::string> {
        if (!self)
            return Future<std::string>::ready(std::string("Not shown: the assistant was closed."));
        // The search is shown by the page context; a closed controller answers with a sentence for
        // the model instead of an error.
        return self->m_pageContext->showSearch(search);
    };
    reach.messagesOf = [](const ConversationPtr& conversation) {
        std::vector<RoomMessagePtr> shown;
        if (conversation) {
            for (const MessagePtr& message : conversation->messages) {
                // The cast gives null for other kinds of message, so the drafts see just the room
                // messages, in the order of the conversation.
                if (auto room = std::dynamic_pointer_cast<const DorvikRoomMessageExtended>(message))
                    shown.push_back(std::move(room));
            }
        }
        return DraftMessages(shown);
    };
    // Made on first need, so a conversation that never drafts opens none; a new
    // conversation starts without one.
    reach.staging = [self]() -> ChatDraftStaging {
        // An empty staging is the answer both when the controller is gone and when the program has
        // no staging port, so callers must be ready for one without functions.
        if (!self || !self->m_ports.openDraftStaging)
            return {};
        // Opened once and then reused by later drafts in the same conversation, until
        // closeDraftStaging() drops it.
        if (!self->m_conv.draftStaging)
            self->m_conv.draftStaging = self->m_ports.openDraftStaging();
        return *self->m_conv.draftStaging;
    };
    reach.repeatCounts = m_kept.repeatCounts;
    return reach;
}

} // namespace pellum::dorvik::varnel
