// The extraction runner's work on one loaded chunk: the reads ahead, the conversation of
// the record-extraction agent, the sorting of its drafts, what counts as read, and the
// commit.
#include "services/extraction/runner/ExtractionRunner.h"

#include "core/async/Async.h"
#include "core/async/ConcurrencyGate.h"
#include "core/errors/Errors.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/utils/LocalTimes.h"
#include "services/dorvik/agents/AgentExtractRecords.h"
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/drafting/DraftMessages.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/extraction/models/ExtractionCommitStopped.h"
#include "services/extraction/runner/ChunkResults.h"
#include "services/extraction/runner/FileRuns.h"
#include "services/extraction/runner/MediaExpander.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace pellum::extraction {

using collection::Collection;
using collection::Record;
using dorvik::ConversationPtr;
using dorvik::DorvikLlmMessage;
using dorvik::DorvikLlmTool;
using dorvik::DorvikRoomMessage;
using dorvik::RoomMessagePtr;

namespace extraction_runner_step_local {

void logLine(const QString& line)
{
    qCInfo(lcExtractionRunner).noquote() << line;
}

//! A chunk's rendered messages, each with its conversation message, in prompt order.
struct Rendered
{
    // Both lists grow together in render(), so messages[i] and events[i] belong to the same chat
    // event.
    std::vector<std::shared_ptr<dorvik::DorvikRoomMessageExtended>> messages;
    std::vector<chat::ChatEvent> events;
};

// The result can be shorter than the events given, because it holds what fromChatEvents returned
// and could be matched by id. Later counts and file notes therefore use the rendered lists, not
// the chunk's events.
Rendered render(const std::vector<chat::ChatEvent>& events, const QString& userId,
                const DorvikRoomMessage::Sources& sources, const DorvikRoomMessage::Options& options)
{
    std::vector<chat::ChatEventPtr> pointers;
    std::map<QString, chat::ChatEventPtr> byId;
    for (const chat::ChatEvent& event : events) {
        auto pointer = std::make_shared<chat::ChatEvent>(event);
        // emplace keeps the first event of an id, so if an id came twice, its rendered messages
        // would share the first event.
        byId.emplace(event.id(), pointer);
        pointers.push_back(std::move(pointer));
    }
    Rendered rendered;
    const utils::LocalTimes localTimes;
    for (const DorvikRoomMessage& message : DorvikRoomMessage::fromChatEvents(pointers, userId, sources, options)) {
        const auto found = byId.find(message.id());
        if (found == byId.end())
            continue;
        rendered.messages.push_back(std::make_shared<dorvik::DorvikRoomMessageExtended>(
            found->second, message.toString(localTimes).toStdString()));
        rendered.events.push_back(*found->second);
    }
    return rendered;
}

bool mentions(const std::vector<Collection>& collections, const QString& uid)
{
    return std::any_of(collections.begin(), collections.end(),
                       [&uid](const Collection& collection) { return collection.uid() == uid; });
}

bool hasRoomWindow(const ExtractionChunk& chunk)
{
    // Used on the done half of a split: without a room window that holds messages, there is no
    // progress worth committing as finished.
    return std::any_of(chunk.windows().begin(), chunk.windows().end(), [](const ExtractionWindow& window) {
        return window.roomId().has_value() && !window.events().empty();
    });
}

// Keeps the order in which rooms first appear in the chunk, unlike the sorted set from roomIds().
// Windows without a room are passed over.
std::vector<QString> roomsInOrder(const ExtractionChunk& chunk)
{
    std::vector<QString> rooms;
    for (const ExtractionWindow& window : chunk.windows()) {
        if (window.roomId() && std::find(rooms.begin(), rooms.end(), *window.roomId()) == rooms.end())
            rooms.push_back(*window.roomId());
    }
    return rooms;
}

//! The step's state that the drafting tool's wrapper and the agent's hooks change.
struct StepDrafts
{
    // In the order the tool produced them. A record drafted twice appears twice here, and sorting
    // that out is left to ChunkResults::classify.
    std::vector<CollectedDraft> collected;
    //! Owns every record the drafting tool's known records point at.
    std::vector<std::shared_ptr<const Record>> owned;
    // The latest copy of each known record by uid, which classify looks drafts up in.
    std::map<QString, Record> byUid;
    std::shared_ptr<dorvik::KnownRecords> known = std::make_shared<dorvik::KnownRecords>();

    // Called for the known-records block and again whenever a search finds records. A repeated uid
    // replaces the copy in byUid, while the earlier owner stays in the owned list, so pointers
    // handed out before remain valid.
    void know(const Record& record)
    {
        auto owner = std::make_shared<const Record>(record);
        known->insert(record.uid(), owner);
        byUid.insert_or_assign(record.uid(), record);
        owned.push_back(std::move(owner));
    }
};

//! Runs the drafting tool's own handler and collects every draft that gave a record.
Future<dorvik::ToolAnswer> collectDrafts(std::shared_ptr<StepDrafts> drafts, DorvikLlmTool::Handler handler,
                                         std::string callId, std::optional<dorvik::Json> arguments,
                                         dorvik::ToolPreviewCallback preview, ConversationPtr conversation)
{
    // The parameters are taken by value because this coroutine can outlive the references its
    // caller was given. The answer goes back to the model unchanged; collecting only looks at it.
    dorvik::ToolAnswer answer = co_await handler(callId, arguments, preview, conversation);
    // The pointer form of any_cast gives null for another payload type instead of throwing, so an
    // answer without draft results passes through with nothing collected.
    if (const auto* result = std::any_cast<dorvik::DraftRecordsResult>(&answer.payload)) {
        for (const dorvik::DraftOutcome* outcome : result->drafted()) {
            std::optional<QString> edited;
            // A uid here marks the draft as an edit of an existing record; none means a new one.
            if (outcome->request.existing)
                edited = outcome->request.existing->uid();
            drafts->collected.push_back(CollectedDraft{edited, *outcome->record});
        }
    }
    co_return answer;
}

struct Counters
{
    int messages = 0;
    int mediaRead = 0;
    int filesNotRead = 0;
};

// The result of a step that stops without a commit. The drafts are given up, but message counts,
// draft calls and the report are still passed on, so the work done stays visible.
ExtractionRunResult discardedOf(const QString& run, const std::vector<Collection>& collections, const Counters& counts,
                                const dorvik::AgentExtractRecords* agent, const std::optional<QString>& error)
{
    ChunkResults::Discarded step;
    step.run = run;
    for (const Collection& collection : collections)
        step.collections << collection.name();
    step.messages = counts.messages;
    step.mediaRead = counts.mediaRead;
    step.filesNotRead = counts.filesNotRead;
    if (agent) {
        step.draftCalls = agent->draftCalls();
        step.emptyDraftCalls = agent->draftCallsEmpty();
        step.hitCap = agent->hitCap();
        if (std::optional<ExtractionReport> report = agent->report())
            step.report = std::make_shared<const ExtractionReport>(std::move(*report));
    }
    step.error = error;
    return ChunkResults::discarded(step);
}

//! Whether the commit refused to go on because the run is stopping.
bool isStopped(const std::exception_ptr& failure)
{
    try {
        // The failure must not be null, since rethrowing a null pointer is undefined. The one
        // caller passes the exception it has just caught.
        std::rethrow_exception(failure);
    } catch (const ExtractionCommitStopped&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Keeps the order of first appearance. The search is linear, which suits the short uid lists it is
// used for.
void addWithoutRepeats(QStringList& into, const QString& uid)
{
    if (!into.contains(uid))
        into << uid;
}

} // namespace extraction_runner_step_local


// Everything the step needs is gathered first, then the model converses and its drafts collect in
// StepDrafts, and last they are sorted and committed together with coverage and room states.
// Cancellation is checked before the conversation, after it, and when a commit fails. The
// arguments are taken by value so that they live in the coroutine across its suspensions.
Future<ExtractionRunResult> ExtractionRunner::run(ExtractionChunk chunk, ExtractionRunContext context,
                                                  ExtractionRunnerPorts ports,
                                                  std::shared_ptr<async::ConcurrencyGate> gate,
                                                  std::function<bool()> isCancelled, collection::MediaPolicy policy)
{
    using namespace extraction_runner_step_local;
    // Checked before any work, so faulty wiring shows up as an error at once and not after a
    // conversation has been paid for.
    if (!context.commitStaging || !ports.commit || !ports.complete || !ports.media || !ports.environment)
        throw ArgumentError("ExtractionRunner needs the commit staging, the commit, the AI service, the media tools and "
                            "the collection environment");
    const QString runUid = context.runUid;
    const std::vector<Collection> collections = chunk.collections();
    const bool refill = context.refill.has_value();

    // Refills read only chunks with records still to fill.
    std::vector<Record> targets;
    if (refill) {
        // A refill without a candidate source ends up with no targets and returns the empty
        // result, just like one whose records are all filled.
        if (context.refillCandidates)
            targets = context.refill->targetsIn(co_await context.refillCandidates(chunk), *ports.environment);
        if (targets.empty())
            co_return empty(runUid, collections);
    }

    // The three reads ahead run at once.
    const std::vector<chat::ChatEvent> events = chunk.events();
    Future<MediaReadings> mediaRead = MediaExpander::expand(*ports.media, events, *gate, isCancelled, policy);
    Future<void> links = ports.resolveMapLinks ? ports.resolveMapLinks(events) : Future<void>::ready();
    Future<void> cards = ports.readContactCards ? ports.readContactCards(events) : Future<void>::ready();
    // A failure of the media reading is not caught and ends the step. The map links and contact
    // cards below are extras, so their failures are logged and the chunk goes on.
    const MediaReadings readings = co_await mediaRead;
    // Both are awaited before rendering, because rendering reads the cards and links they load.
    for (Future<void>* read : {&links, &cards}) {
        try {
            co_await *read;
        } catch (...) {
            logLine(QStringLiteral("reading ahead for run ") + runUid
                    + QStringLiteral(" failed: ") + QString::fromStdString(errorText(std::current_exception())));
        }
    }

    const std::vector<QString> rooms = roomsInOrder(chunk);
    const std::vector<ChunkChats::Chat> chats = co_await ChunkChats::load(ports.rooms, rooms);

    DorvikRoomMessage::Options options;
    // The room is shown in the messages only when the chunk spans several; with one room it would
    // repeat itself on every message.
    options.includeRoom = rooms.size() > 1;
    for (const auto& [room, time] : ChunkChats::readTimes(chats))
        options.readUntil.insert(room, time);
    // Shared, because the callback below is copied along with the options and is used for both the
    // chunk's and the carried messages.
    auto texts = std::make_shared<std::map<QString, QString>>(readings.texts);
    options.expandMedia = [texts](const chat::ChatEvent& event) -> std::optional<QString> {
        const auto found = texts->find(event.id());
        return found == texts->end() ? std::nullopt : std::optional<QString>(found->second);
    };
    const QString chatUser = ports.chatUserId ? ports.chatUserId() : QString();
    const Rendered rendered = render(events, chatUser, ports.renderSources, options);
    Counters counts;
    counts.messages = static_cast<int>(rendered.messages.size());
    counts.filesNotRead = readings.unread;
    for (const auto& message : rendered.messages) {
        // Counts rendered messages that have a reading, not readings: with five readings, one of
        // them for an event that was not rendered, mediaRead is 4.
        if (texts->count(message->event()->id()))
            ++counts.mediaRead;
    }
    // The chunk may hold events of which none could be rendered. Stopping here spares the lookups
    // and the model call.
    if (rendered.messages.empty())
        co_return empty(runUid, collections);

    // The message index drafting cites: the carried messages, then the chunk's.
    dorvik::DraftMessages index;
    // Carried messages go into the index, so drafts can cite them, but not into the conversation,
    // which gets the chunk's own messages. If loading them fails, the chunk's messages are still
    // indexed below.
    if (!refill && ports.carriedEvents) {
        try {
            const std::vector<chat::ChatEvent> carried = co_await ports.carriedEvents(chunk);
            for (const auto& message : render(carried, chatUser, ports.renderSources, options).messages)
                index.add(message->event()->id().toStdString(), message);
        } catch (...) {
            logLine(QStringLiteral("reading the messages carried in failed"));
        }
    }
    for (const auto& message : rendered.messages)
        index.add(message->event()->id().toStdString(), message);

    const std::optional<QString> me = ports.me ? ports.me() : std::nullopt;
    const std::vector<Collection> workspace = ports.workspaceCollections ? ports.workspaceCollections()
                                                                         : std::vector<Collection>{};
    ExtractionKnownRecords::Block block;
    // For a refill the known records are built from the targets, and an ordinary chunk gets them
    // from the port.
    if (refill)
        block = ExtractionKnownRecords::forRefill(targets, collections, *ports.environment);
    else
        block = co_await ports.knownRecords(chunk, me, workspace);
    auto drafts = std::make_shared<StepDrafts>();
    for (const Record& record : block.records)
        drafts->know(record);

    auto budget = std::make_shared<dorvik::DraftRecordsBudget>();
    // The tool and the agent share this one object. A refill with 7 targets may draft 7 records;
    // an ordinary chunk has the fixed budget of 100.
    budget->limit = refill ? static_cast<int>(targets.size()) : kRecordBudget;

    // A copy of the workspace's inputs, in which the chunk's own values replace what was there.
    // The ports keep theirs.
    dorvik::DraftRecordsTool::Inputs drafting = ports.drafting;
    drafting.collections = [collections] { return collections; };
    drafting.stagingOf = [staging = context.draftStaging] { return staging; };
    // The index is copied into the callback at this point, so messages added to it later would not
    // be found by the tool.
    drafting.messagesOf = [index](const ConversationPtr&) { return index; };
    drafting.organisationUid = context.organisationUid;
    drafting.knownRecords = drafts->known;
    // An empty id means the chat user is unknown, which the tool is told as none and not as an
    // empty string.
    drafting.userId = chatUser.isEmpty() ? std::nullopt : std::optional<QString>(chatUser);
    drafting.budget = budget;
    drafting.oneRoomPerRecord = rooms.size() > 1;
    drafting.chatPhones.clear();
    for (const auto& [room, phone] : ChunkChats::phones(chats))
        drafting.chatPhones.insert(room, phone);
    // No loaded chats gives none at all, while chats without a known partner give an empty map.
    // The two are kept apart for the tool.
    if (chats.empty()) {
        drafting.chatPartners.reset();
    } else {
        QHash<QString, QString> partners;
        for (const auto& [room, name] : ChunkChats::partners(chats))
            partners.insert(room, name);
        drafting.chatPartners = partners;
    }
    std::function<void(const std::vector<Record>&)> onFound;
    // In an ordinary chunk, records found by a search become known, so that a later draft can edit
    // them. The agent receives the same callback. A refill gets none and is held to its fields, so
    // a search does not widen the set of records it knows.
    if (!refill) {
        onFound = [drafts](const std::vector<Record>& found) {
            for (const Record& record : found)
                drafts->know(record);
        };
        drafting.onFound = onFound;
        drafting.onlyFields.reset();
    } else {
        drafting.onFound = nullptr;
        drafting.onlyFields = context.refill->fields;
    }
    // Both branches move the inputs away, so drafting must not be used after this.
    const DorvikLlmTool inner = ports.draftTool ? ports.draftTool(std::move(drafting))
                                                : dorvik::DraftRecordsTool::asTool(std::move(drafting));
    // Only the handler is replaced; the rest of the tool stays as it was built. The original
    // handler is captured and still does the drafting, and the wrapper notes its results in the
    // shared StepDrafts.
    const DorvikLlmTool collecting = inner.copyWith(
        [drafts, handler = inner.handler()](const std::string& callId, const std::optional<dorvik::Json>& arguments,
                                            const dorvik::ToolPreviewCallback& preview,
                                            const ConversationPtr& conversation) {
            return collectDrafts(drafts, handler, callId, arguments, preview, conversation);
        });

    QString carryIn;
    if (!refill && ports.carryIn)
        carryIn = co_await ports.carryIn(chunk, context.setAside);

    // The workspace's collections this chunk does not extract for. The agent is told of them, and
    // also which of them read these chats in runs of their own.
    std::vector<Collection> others;
    for (const Collection& collection : workspace) {
        if (!mentions(collections, collection.uid()))
            others.push_back(collection);
    }
    std::set<QString> readingItself = context.readItself;
    // The port's answer is added to what the context already names; the set removes repeats.
    if (ports.readingItself) {
        const std::set<QString> more = ports.readingItself(others, chunk);
        readingItself.insert(more.begin(), more.end());
    }

    // The business context helps but is not needed. If it fails or takes longer than the limit,
    // 5000 ms by default, the conversation goes ahead without it.
    std::optional<QString> aiContext;
    if (ports.businessContext) {
        Future<std::optional<QString>> loading = async::withTimeout(
            ports.businessContext(context.organisationUid), ports.businessContextLimit, "business context");
        try {
            aiContext = co_await loading;
        } catch (...) {
            aiContext.reset();
        }
    }

    // Counted over the rendered events, so the number matches the messages the agent sees.
    int forwarded = 0;
    for (const chat::ChatEvent& event : rendered.events)
        forwarded += event.isForwarded() ? 1 : 0;

    dorvik::AgentExtractRecords::Inputs agentInputs;
    agentInputs.budget = budget;
    agentInputs.aiContext = aiContext;
    agentInputs.carryIn = carryIn;
    agentInputs.chats = chats;
    agentInputs.collectionInstructions = context.collectionInstructions;
    agentInputs.collections = collections;
    agentInputs.draftTool = collecting;
    agentInputs.forwardedCount = forwarded;
    agentInputs.knownRecords = block.text;
    agentInputs.onFound = onFound;
    agentInputs.organisationName = context.organisationName;
    agentInputs.otherCollections = others;
    agentInputs.mediaPolicy = policy;
    for (const QString& uid : readingItself)
        agentInputs.readingItself.insert(uid);
    agentInputs.refill = refill;
    agentInputs.readBefore = context.reprocess;
    agentInputs.roomIds = rooms;
    agentInputs.runInstructions = context.runInstructions;
    agentInputs.lookups = ports.recordLookups;
    agentInputs.environment = ports.environment;
    auto agent = std::make_shared<dorvik::AgentExtractRecords>(std::move(agentInputs));

    const ConversationPtr conversation = co_await agent->asConversation();
    // Only a run triggered by an agent is not marked as autopilot.
    conversation->isAutopilot = context.trigger != ExtractionTrigger::agent;
    conversation->reasoningEffort = "low";
    // Called before any message is added here, so the listener holds the conversation while it
    // fills up and runs.
    if (context.onConversation)
        context.onConversation(conversation);

    // The order of the prompt is fixed from here on: the brief if there is one, the chunk's
    // messages with their notes, and the closing instruction last.
    const QString brief = agent->chunkBrief();
    if (!brief.isEmpty())
        conversation->addMessage(DorvikLlmMessage::user(brief.toStdString()));
    FileRuns::KnownSources known;
    // Gives the search for file runs the last known source of a sender from the known records, so
    // that it does not start from this chunk's messages alone.
    for (const auto& [key, source] : block.lastSourceBySender)
        known.emplace(key, FileRuns::KnownSource{source.first, source.second});
    const FileRuns runs = FileRuns::find(rendered.events, known);
    for (const auto& message : rendered.messages) {
        // A note goes directly before the message it is about, as a user message of its own.
        if (const std::optional<QString> note = runs.noteBefore(message->event()->id()))
            conversation->addMessage(DorvikLlmMessage::user(note->toStdString()));
        conversation->addMessage(message);
    }
    const QString closing = refill ? ChunkResults::refillInstruction() : ChunkResults::instruction(collections.size());
    conversation->addMessage(DorvikLlmMessage::user(closing.toStdString()));

    // The last exit before the model is called. Nothing has been drafted yet, so no error is
    // given.
    if (isCancelled())
        co_return discardedOf(runUid, collections, counts, agent.get(), std::nullopt);

    std::optional<QString> error;
    // A failure does not end the step. Drafts collected before it are still sorted and committed,
    // and the error travels with the result. If the agent had not reported by then, finished stays
    // false below and no room states are written.
    try {
        co_await ports.complete(conversation, {});
    } catch (...) {
        QString text = dorvik::failureText(std::current_exception()).trimmed();
        if (text.isEmpty())
            text = QStringLiteral("the model stopped without saying why");
        logLine(QStringLiteral("run ") + runUid + QStringLiteral(" failed"));
        error = text;
    }
    // Also covers leases lost during the conversation, as isCancelled asks the holder. The drafts
    // are dropped, but an error of the model is kept.
    if (isCancelled())
        co_return discardedOf(runUid, collections, counts, agent.get(), error);

    const std::optional<ExtractionReport> report = agent->report();
    // Points into the local report, or is null without one. The helpers below receive it in both
    // cases.
    const ExtractionReport* reportPtr = report ? &*report : nullptr;

    ExtractionClassification sorted = ChunkResults::classify(drafts->collected, collections, drafts->byUid, me);
    // Records that were edited but no longer exist. They are gathered before the commit, so the
    // result can name them even if the commit fails.
    QStringList gone;
    for (const ExtractionDroppedDraft& dropped : sorted.dropped) {
        logLine(ChunkResults::dropLine(runUid, dropped));
        if (dropped.reason == DraftDropReason::targetGone && dropped.editedUid)
            addWithoutRepeats(gone, *dropped.editedUid);
    }

    // A chunk counts as finished only with a report that is not blocked. A conversation that ended
    // without reporting may have left messages unread.
    bool finished = report && report->outcome() != ReportOutcome::blocked;
    ExtractionChunk committed = chunk;
    std::vector<std::shared_ptr<const ExtractionWindow>> leftover;
    // At the record cap or with a partial report, only part of the chunk is done. If the split
    // puts messages into the done half, that half is committed and the rest is returned as
    // leftover. If it does not, the chunk stays whole, finished turns false and there is no
    // leftover.
    if (finished && (agent->hitCap() || report->outcome() == ReportOutcome::partial)) {
        ExtractionSplit split = ChunkResults::splitAtCap(chunk, ChunkResults::doneIds(drafts->collected, reportPtr));
        if (hasRoomWindow(split.done)) {
            committed = split.done;
            for (ExtractionWindow& window : split.rest)
                leftover.push_back(std::make_shared<const ExtractionWindow>(std::move(window)));
        } else {
            finished = false;
        }
    }
    // A refill leaves both lists empty: it fills fields of existing records and does not move
    // forward what counts as read. Otherwise coverage is always built and told whether the chunk
    // finished, while room states are written only for a finished one.
    std::vector<ExtractionCoverage> coverage;
    std::vector<ExtractionRoomState> states;
    if (!refill) {
        coverage = ChunkResults::coverageFor(committed, context.organisationUid, reportPtr, finished);
        if (finished)
            states = ChunkResults::roomStatesFor(committed, context.organisationUid, reportPtr);
    }

    ExtractionCommitOutcome outcome;
    bool committedOk = false;
    bool leaseLost = false;
    try {
        // A plain pointer into the context, which this coroutine owns, so the target lives until
        // the commit has been awaited.
        const ExtractionRefillTarget* refillTarget = refill ? context.refill->target.get() : nullptr;
        Future<ExtractionCommitOutcome> committing
            = ports.commit(runUid, *context.commitStaging, std::move(sorted.drafted), std::move(coverage),
                           std::move(states), refillTarget, isCancelled);
        outcome = co_await committing;
        // Set after the await, so a commit that throws leaves it false and none of the outcome is
        // copied below.
        committedOk = true;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Tested before cancellation on purpose. When leases are lost, isCancelled can be true as
        // well, and the discarded result would then hide the loss from runOverChunk. An error from
        // the model takes precedence over the text set here.
        if (isLeaseLost(failure)) {
            leaseLost = true;
            if (!error)
                error = QStringLiteral("another run took over these chats");
        } else if (isStopped(failure) || isCancelled()) {
            co_return discardedOf(runUid, collections, counts, agent.get(), error);
        } else {
            logLine(QStringLiteral("committing chunk of run ") + runUid + QStringLiteral(" failed"));
            if (!error)
                error = QString::fromStdString(errorText(failure));
        }
    }

    ExtractionRunResult result = empty(runUid, collections);
    // What the commit produced is reported only if it went through. The leftover belongs here too:
    // after a failed commit the done half was not stored, so the rest must not be offered as if it
    // were.
    if (committedOk) {
        result.drafted = outcome.records;
        result.autoAccepted = outcome.autoAccepted;
        result.amended = outcome.amended;
        result.pending = outcome.pending;
        result.changes = outcome.changes;
        result.filesLeftOff = outcome.filesLeftOff;
        result.counts = outcome.counts;
        for (const QString& uid : outcome.gone)
            addWithoutRepeats(result.gone, uid);
        result.leftover = std::move(leftover);
    }
    // Joins the uids from sorting to those from the commit without repeats: [a, b] from the commit
    // and [b, c] from sorting give [a, b, c].
    for (const QString& uid : gone)
        addWithoutRepeats(result.gone, uid);
    // Set whether or not the commit worked, because the messages were read and the model was
    // called in either case.
    result.messages = counts.messages;
    result.mediaRead = counts.mediaRead;
    result.draftCalls = agent->draftCalls();
    result.emptyDraftCalls = agent->draftCallsEmpty();
    if (report)
        result.report = std::make_shared<const ExtractionReport>(*report);
    result.hitCap = agent->hitCap();
    result.error = error;
    // runOverChunk reads this to mark the step's rooms as lost in the holder.
    result.leaseLost = leaseLost;
    result.filesNotRead = counts.filesNotRead;
    co_return result;
}

} // namespace pellum::extraction
