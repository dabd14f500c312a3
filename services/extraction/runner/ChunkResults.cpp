/*
 * Turns what a run over a chunk produced into results: drafts sorted into creates, edits and
 * drops, the chunk split where reading stopped, and coverage and room state records for the
 * messages read. The set from doneIds has the form splitAtCap takes to find how far a run got.
 * Both coverageFor and roomStatesFor first pass the report through attributed, so remarks without
 * a room count for a chunk's only room. The functions return values and store nothing themselves.
 * The rest supplies prompt texts and log wording.
 */
#include "services/extraction/runner/ChunkResults.h"

#include "services/extraction/runner/ChunkBudget.h"
#include "services/extraction/runner/ChunkBuilder.h"
#include "services/extraction/runner/ExtractionCarryIn.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"

#include <algorithm>

namespace pellum::extraction {

namespace {

// Passing this check is what allows the functions below to dereference roomId without a test of
// their own.
bool hasMessages(const ExtractionWindow& window)
{
    return window.roomId() && window.messageCount() > 0;
}

//! The report with what has no room given to the chunk's room when it has exactly one.
std::optional<ExtractionReport> attributed(const ExtractionChunk& chunk, const ExtractionReport* report)
{
    if (!report)
        return std::nullopt;
    const std::set<QString> rooms = chunk.roomIds();
    // With several rooms there is no telling which one an unassigned remark means, so the report
    // is then passed on unchanged.
    if (rooms.size() == 1)
        return report->attributedTo(*rooms.begin());
    return *report;
}

//! \a events of \a window as a planned window still to read, with its estimate.
ExtractionWindow plannedRest(const ExtractionWindow& window, std::span<const chat::ChatEvent> events)
{
    // Needs a room id and at least one event, because the bounds come from the first and last
    // event; splitAtCap checks both before calling. The result carries no messages, only their
    // count, bounds and estimate, the latter under the media policy of the window's own
    // collections.
    return ExtractionWindow::planned({
        .roomId = *window.roomId(),
        .collections = window.collections(),
        .isGroup = window.isGroup(),
        .messageCount = static_cast<std::int64_t>(events.size()),
        .from = instantOf(events.front().serverTs()),
        .to = instantOf(events.back().serverTs()),
        .fromEventId = events.front().id(),
        .toEventId = events.back().id(),
        .estimate = ChunkBudget::estimate(events, mediaPolicyFor(window.collections())),
    });
}

} // namespace

// Handles drafts in order, because a later draft may edit a record that an earlier one created.
// The collection is checked first, so a draft whose collection is missing is dropped for that
// reason even if its target is missing too.
ExtractionClassification ChunkResults::classify(const std::vector<CollectedDraft>& drafts,
                                                const std::vector<collection::Collection>& collections,
                                                const std::map<QString, collection::Record>& known,
                                                const std::optional<QString>& me)
{
    std::map<QString, collection::Collection> byUid;
    for (const auto& c : collections)
        byUid.emplace(c.uid(), c);

    ExtractionClassification out;
    const auto drop = [&](const CollectedDraft& draft, DraftDropReason reason) {
        out.dropped.push_back({draft.record, draft.editedUid, reason});
    };
    for (const auto& draft : drafts) {
        const auto collection = byUid.find(draft.record.collectionUid());
        if (collection == byUid.end()) {
            drop(draft, DraftDropReason::collectionGone);
            continue;
        }
        if (!draft.editedUid) {
            out.drafted.push_back({draft.record, collection->second, DraftedRecordKind::create, std::nullopt});
            continue;
        }
        const QString& target = *draft.editedUid;
        // Looks among this run's own creates before the stored records, since a record drafted
        // moments ago need not be in known.
        const auto created = std::find_if(out.drafted.begin(), out.drafted.end(), [&](const ExtractionDraftedRecord& d) {
            return d.kind == DraftedRecordKind::create && d.record.uid() == target;
        });
        // The edit takes the place of the earlier create and stays a create: creating r1 and then
        // editing r1 gives one entry, in the first one's position, with the later content.
        if (created != out.drafted.end()) {
            *created = {draft.record, collection->second, DraftedRecordKind::create, std::nullopt};
            continue;
        }
        const auto stored = known.find(target);
        if (stored == known.end()) {
            drop(draft, DraftDropReason::targetGone);
            continue;
        }
        const collection::Record& record = stored->second;
        // A reviewed record can be edited whoever made it. An unreviewed one must have been
        // created by me and be on the server. Somebody else's unreviewed record, or any unreviewed
        // one when me is none, gets the same reason as a missing target.
        if (record.data().reviewed) {
            out.drafted.push_back({draft.record, collection->second, DraftedRecordKind::edit, record});
        } else if (me && record.data().createdByUid == *me) {
            if (record.isOnServer())
                out.drafted.push_back({draft.record, collection->second, DraftedRecordKind::edit, record});
            else
                drop(draft, DraftDropReason::notSavedYet);
        } else {
            drop(draft, DraftDropReason::targetGone);
        }
    }
    return out;
}

// Counts a message as reached when a draft cites it or when the report names it as the last one
// read. Without a report, the drafts alone decide.
std::set<QString> ChunkResults::doneIds(const std::vector<CollectedDraft>& drafts, const ExtractionReport* report)
{
    std::set<QString> ids;
    for (const auto& draft : drafts)
        for (const auto& chat : draft.record.chats())
            ids.insert(chat.eventId);
    if (report && report->stoppedAfter())
        ids.insert(*report->stoppedAfter());
    return ids;
}

ExtractionSplit ChunkResults::splitAtCap(const ExtractionChunk& chunk, const std::set<QString>& done)
{
    std::vector<ExtractionWindow> doneWindows;
    std::vector<ExtractionWindow> rest;
    for (const auto& window : chunk.windows()) {
        // Nothing in such a window can be read, so it goes with the finished part and not into
        // another round.
        if (!hasMessages(window)) {
            doneWindows.push_back(window);
            continue;
        }
        const std::span<const chat::ChatEvent> events = window.events();
        if (events.empty()) {
            // Never loaded, so nothing of it was read.
            rest.push_back(window);
            continue;
        }
        std::optional<std::size_t> last;
        // Searches from the end, as only the latest reached message matters: everything before it
        // counts as read, even messages that no draft cites. The decrement inside the condition
        // lets the unsigned index cover 0 without wrapping into the body.
        for (std::size_t i = events.size(); i-- > 0;)
            if (done.contains(events[i].id())) {
                last = i;
                break;
            }
        if (!last) {
            rest.push_back(plannedRest(window, events));
            continue;
        }
        // The added 1 turns an index into a length. With ten messages and 6 the last one reached,
        // the cut is 7; if messages 6 and 7 share a time that message 5 does not, it moves back to
        // 6, and message 6 is read again with its twin.
        const std::size_t cut = ChunkBuilder::clearOfTies(events, *last + 1);
        if (cut > 0)
            doneWindows.push_back(window.slice(0, cut));
        // When the last message was reached the cut equals the size, and the window leaves nothing
        // to read.
        if (cut < events.size())
            rest.push_back(plannedRest(window, events.subspan(cut)));
    }
    return {ExtractionChunk(std::move(doneWindows)), std::move(rest)};
}

// Makes one record for each pair of window and collection, so a window watched by two collections
// yields two with the same bounds. The done flag sets the status of all of them alike.
std::vector<ExtractionCoverage> ChunkResults::coverageFor(const ExtractionChunk& chunk, const QString& workspace,
                                                          const ExtractionReport* report, bool done)
{
    const std::optional<ExtractionReport> told = attributed(chunk, report);
    std::vector<ExtractionCoverage> out;
    for (const auto& window : chunk.windows()) {
        if (!hasMessages(window))
            continue;
        const QString& room = *window.roomId();
        std::optional<QString> summary;
        // Summaries belong to a room, so every window and collection of that room gets the same
        // capped text; a room the report does not mention has none.
        if (told)
            if (const QString* text = told->roomSummaries().find(room))
                summary = ExtractionCarryIn::cap(*text, ExtractionCarryIn::kTextCap);
        for (const auto& c : window.collections()) {
            ExtractionCoverage::Make make;
            make.collection = c.uid();
            // A bound the window lacks is stored as an empty id or a default instant, so the
            // record is made all the same.
            make.fromEventId = window.fromEventId().value_or(QString());
            make.fromTs = window.from().value_or(utils::Instant{});
            make.organisation = workspace;
            make.roomId = room;
            make.status = done ? ExtractionCoverageStatus::done : ExtractionCoverageStatus::failed;
            make.summary = summary;
            make.toEventId = window.toEventId().value_or(QString());
            make.toTs = window.to().value_or(utils::Instant{});
            out.emplace_back(std::move(make));
        }
    }
    return out;
}

// Gives one state for each room and collection, however many windows they span, reaching from the
// earliest start to the latest end. Without a report there is nothing to remember, so the list is
// empty.
std::vector<ExtractionRoomState> ChunkResults::roomStatesFor(const ExtractionChunk& chunk, const QString& workspace,
                                                             const ExtractionReport* report)
{
    const std::optional<ExtractionReport> told = attributed(chunk, report);
    if (!told)
        return {};

    // The pointers refer to windows inside chunk and are used only while this function runs.
    struct Span
    {
        collection::Collection collection;
        const ExtractionWindow* from;
        const ExtractionWindow* to;
    };
    // A vector searched in line, not a map, keeps rooms and collections in the order in which the
    // chunk first shows them.
    std::vector<std::pair<QString, std::vector<Span>>> rooms;
    for (const auto& window : chunk.windows()) {
        if (!hasMessages(window))
            continue;
        auto room = std::find_if(rooms.begin(), rooms.end(), [&](const auto& r) { return r.first == *window.roomId(); });
        if (room == rooms.end())
            room = rooms.insert(rooms.end(), {*window.roomId(), {}});
        for (const auto& c : window.collections()) {
            auto span = std::find_if(room->second.begin(), room->second.end(),
                                     [&](const Span& s) { return s.collection.uid() == c.uid(); });
            if (span == room->second.end()) {
                room->second.push_back({c, &window, &window});
                continue;
            }
            // Start and end are tracked apart, as they may come from different windows: 10:00 to
            // 11:00 followed by 09:00 to 09:30 gives 09:00 from the second and 11:00 from the
            // first. In std::optional's ordering, a missing time is less than any other.
            if (window.from() < span->from->from())
                span->from = &window;
            if (window.to() > span->to->to())
                span->to = &window;
        }
    }

    std::vector<ExtractionRoomState> out;
    for (const auto& [room, spans] : rooms) {
        for (const auto& span : spans) {
            // The report is looked up by collection name, while the state is stored under the
            // collection's uid.
            const QString& name = span.collection.name();
            std::optional<QString> digest = ExtractionCarryIn::cap(told->digestFor(name, room), ExtractionCarryIn::kTextCap);
            std::vector<ExtractionOpenItem> items = ExtractionCarryIn::lastOpenItems(told->openItemsFor(name, room));
            // A collection about which the report says nothing for this room gets no state, not an
            // empty one.
            if (!digest && items.empty())
                continue;
            ExtractionRoomState::Make make;
            make.collection = span.collection.uid();
            make.coveredFromEventId = span.from->fromEventId();
            make.coveredFromTs = span.from->from();
            make.coveredToEventId = span.to->toEventId();
            make.coveredToTs = span.to->to();
            make.digest = std::move(digest);
            make.openItems = std::move(items);
            make.organisation = workspace;
            make.roomId = room;
            out.emplace_back(std::move(make));
        }
    }
    return out;
}

QString ChunkResults::instruction(std::size_t collections)
{
    return QStringLiteral("Those are the messages. Work through them in order, write every real thing in them that "
                          "belongs in ")
        + (collections == 1 ? QStringLiteral("the collection") : QStringLiteral("the collections"))
        + QStringLiteral(" above with `draft_records`, and call `report` when you have been through the whole "
                         "stretch, saying in `outcome` whether you did.");
}

// The words in capitals refer to parts of the prompt by name, so they have to match the wording
// used there.
QString ChunkResults::refillInstruction()
{
    return QStringLiteral("Those are the messages. For each record under RECORDS TO FILL IN, read the messages it was "
                          "made from and the ones around them, set what FOR THIS RUN asks for with `draft_records` "
                          "`updates` where the messages plainly give it, and call `report` when you have been through "
                          "them all, saying in `outcome` whether you did.");
}

ExtractionRunResult ChunkResults::discarded(const Discarded& step)
{
    ExtractionRunResult result;
    result.run = step.run;
    result.collections = step.collections;
    result.messages = step.messages;
    result.mediaRead = step.mediaRead;
    result.draftCalls = step.draftCalls;
    result.emptyDraftCalls = step.emptyDraftCalls;
    result.report = step.report;
    result.hitCap = step.hitCap;
    // A step that ended without an error text of its own is recorded as cancelled, so the result
    // always carries an error.
    result.error = step.error.value_or(QStringLiteral("cancelled"));
    result.filesNotRead = step.filesNotRead;
    return result;
}

QString ChunkResults::dropWords(DraftDropReason reason)
{
    switch (reason) {
    case DraftDropReason::collectionGone:
        return QStringLiteral("its collection no longer exists");
    case DraftDropReason::targetGone:
        return QStringLiteral("that record no longer exists");
    case DraftDropReason::notSavedYet:
        return QStringLiteral("that draft is not saved yet, try again");
    }
    // Reached only for a value outside the listed reasons; leaving out a default case lets the
    // compiler warn when a new reason has no words.
    return {};
}

// Names the record an edit was aimed at, or the draft's own uid for a new record. Run 7 losing an
// edit of r1 reads "run 7 dropped a draft of r1: that record no longer exists".
QString ChunkResults::dropLine(const QString& run, const ExtractionDroppedDraft& dropped)
{
    return QStringLiteral("run ") + run + QStringLiteral(" dropped a draft of ")
        + dropped.editedUid.value_or(dropped.record.uid()) + QStringLiteral(": ") + dropWords(dropped.reason);
}

} // namespace pellum::extraction
