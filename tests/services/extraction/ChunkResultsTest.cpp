// What a chunk step commits: classified drafts, the split of an unfinished chunk,
// coverage, room states, the closing instruction and the discarded step.
#include "services/extraction/runner/ChunkBudget.h"
#include "services/extraction/runner/ChunkResults.h"
#include "tests/services/extraction/RunnerTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pellum::test {
namespace chunk_results_test {

using collection::Record;
using collection::RecordChat;
using extraction::ChunkResults;
using extraction::CollectedDraft;
using extraction::DraftDropReason;
using extraction::DraftedRecordKind;
using extraction::ExtractionChunk;
using extraction::ExtractionCoverageStatus;
using extraction::ExtractionReport;
using extraction::ExtractionWindow;

// Pins how ChunkResults turns the outcome of a chunk into what gets stored. classify sorts the
// collected drafts, doneIds gathers the message ids the drafts and the report account for,
// splitAtCap cuts the windows by such a set, and coverageFor and roomStatesFor combine windows
// with the report. Records, messages and reports are all built in memory, and the tests share no
// state. Message ids from messages() equal their 1-based position, so "$6" is the sixth message
// and the expected ranges can be read off directly.
constexpr std::int64_t kMinute = 60 * 1000;

// The defaults give a reviewed record in c1 without creator, sequence number or chats; the
// classify cases vary just those fields. Each event id becomes one chat in "!room", and these
// chats are where doneIds finds a draft's messages.
Record recordOf(const QString& uid, const QString& collection = QStringLiteral("c1"), bool reviewed = true,
                std::optional<QString> creator = {}, std::optional<std::int64_t> seqNo = {},
                std::vector<QString> eventIds = {})
{
    Record::Make make;
    make.collection = collection;
    make.uid = uid;
    make.organisationId = QStringLiteral("org-1");
    make.reviewed = reviewed;
    make.createdByUid = std::move(creator);
    make.seqNo = seqNo;
    for (const auto& id : eventIds)
        make.chats.push_back(RecordChat{QStringLiteral("!room"), id, QStringLiteral("u1"), {}, std::nullopt});
    return Record::make(std::move(make));
}

QString idAt(int i)
{
    return QStringLiteral("$%1").arg(i);
}

//! Messages $1..$count a minute apart, except that the listed 1-based positions share the
//! time of the message before them.
std::vector<chat::ChatEvent> messages(int count, std::set<int> tiedToPrevious = {})
{
    std::vector<chat::ChatEvent> out;
    std::int64_t ms = 0;
    for (int i = 1; i <= count; ++i) {
        // A listed position leaves the clock where it was: messages(3, {3}) gives 60000, 120000
        // and 120000 ms. Position 1 has no message before it and would stay at 0 if listed.
        if (!tiedToPrevious.contains(i))
            ms += kMinute;
        out.push_back(message({.id = idAt(i), .ms = ms, .text = QStringLiteral("m")}));
    }
    return out;
}

ExtractionReport reportOf(const char* json)
{
    return ExtractionReport::fromToolCall(extraction::Json::parse(json));
}

// A draft without an edited uid is a create, one with it is an edit whose target is looked up in
// known. A reviewed target can be edited whoever is running. An unreviewed one can be edited only
// by its creator, and only once it has a sequence number.
TEST(ChunkResultsClassify, SortsDraftsIntoCreatesEditsAndDrops)
{
    const std::vector<collection::Collection> collections{collectionOf(QStringLiteral("c1"))};
    const std::map<QString, Record> known{
        {QStringLiteral("reviewed"), recordOf(QStringLiteral("reviewed"))},
        {QStringLiteral("found"), recordOf(QStringLiteral("found"))},
        {QStringLiteral("mine-unsaved"), recordOf(QStringLiteral("mine-unsaved"), QStringLiteral("c1"), false, QStringLiteral("me"))},
        {QStringLiteral("mine-saved"), recordOf(QStringLiteral("mine-saved"), QStringLiteral("c1"), false, QStringLiteral("me"), 7)},
        {QStringLiteral("theirs"), recordOf(QStringLiteral("theirs"), QStringLiteral("c1"), false, QStringLiteral("them"), 3)},
    };
    struct Case
    {
        const char* what;
        std::optional<QString> editedUid;
        QString collection;
        std::optional<QString> me;
        std::optional<DraftedRecordKind> kind; // none: dropped
        // Compared only when kind is empty; the {} in the other rows is a filler.
        DraftDropReason reason;
    };
    // The two own drafts differ only in the sequence number: without one the drop is notSavedYet,
    // with 7 it is an edit. The last row uses that same saved draft but passes no member, so
    // ownership cannot be established and it counts as targetGone, just like another member's
    // draft.
    const Case cases[] = {
        {"a new record", std::nullopt, QStringLiteral("c1"), QStringLiteral("me"), DraftedRecordKind::create, {}},
        {"a collection not in the chunk", std::nullopt, QStringLiteral("gone"), QStringLiteral("me"), std::nullopt,
         DraftDropReason::collectionGone},
        {"an update of an unknown record", QStringLiteral("nowhere"), QStringLiteral("c1"), QStringLiteral("me"),
         std::nullopt, DraftDropReason::targetGone},
        {"an update of a reviewed record", QStringLiteral("reviewed"), QStringLiteral("c1"), QStringLiteral("me"),
         DraftedRecordKind::edit, {}},
        {"an update of a record found in this chunk", QStringLiteral("found"), QStringLiteral("c1"), std::nullopt,
         DraftedRecordKind::edit, {}},
        {"the own draft not on the backend yet", QStringLiteral("mine-unsaved"), QStringLiteral("c1"),
         QStringLiteral("me"), std::nullopt, DraftDropReason::notSavedYet},
        {"the own draft on the backend", QStringLiteral("mine-saved"), QStringLiteral("c1"), QStringLiteral("me"),
         DraftedRecordKind::edit, {}},
        {"another member's draft", QStringLiteral("theirs"), QStringLiteral("c1"), QStringLiteral("me"), std::nullopt,
         DraftDropReason::targetGone},
        {"an unreviewed draft without a member", QStringLiteral("mine-saved"), QStringLiteral("c1"), std::nullopt,
         std::nullopt, DraftDropReason::targetGone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CollectedDraft draft{c.editedUid, recordOf(c.editedUid.value_or(QStringLiteral("new")), c.collection)};
        const auto sorted = ChunkResults::classify({draft}, collections, known, c.me);
        if (c.kind) {
            // An ASSERT, because indexing [0] of an empty vector is undefined. It leaves the whole
            // test on failure, so the remaining cases do not run.
            ASSERT_EQ(sorted.drafted.size(), 1u);
            EXPECT_TRUE(sorted.dropped.empty());
            EXPECT_EQ(sorted.drafted[0].kind, *c.kind);
            // An edit must carry the record it changes, and a create must not have one.
            EXPECT_EQ(sorted.drafted[0].target.has_value(), *c.kind == DraftedRecordKind::edit);
        } else {
            EXPECT_TRUE(sorted.drafted.empty());
            ASSERT_EQ(sorted.dropped.size(), 1u);
            EXPECT_EQ(sorted.dropped[0].reason, c.reason);
            EXPECT_EQ(sorted.dropped[0].editedUid, c.editedUid);
        }
    }
}

// Five drafts go in and four come out. The fourth edits "a", which is not in known but was created
// by the first draft, so its content moves into slot 0 and the kind stays create. Looked up in
// known alone, it would be dropped as targetGone. The other drafts keep their order.
TEST(ChunkResultsClassify, AnUpdateOfARecordCreatedInTheChunkReplacesItsCreateInPlace)
{
    const std::vector<collection::Collection> collections{collectionOf(QStringLiteral("c1"))};
    const std::map<QString, Record> known{{QStringLiteral("reviewed"), recordOf(QStringLiteral("reviewed"))}};
    // The chat "$9" is the only difference from the first draft of "a", so slot 0 can show which
    // of the two it holds.
    Record updated = recordOf(QStringLiteral("a"), QStringLiteral("c1"), true, {}, {}, {QStringLiteral("$9")});
    const auto sorted = ChunkResults::classify(
        {
            {std::nullopt, recordOf(QStringLiteral("a"))},
            {QStringLiteral("reviewed"), recordOf(QStringLiteral("reviewed"))},
            {std::nullopt, recordOf(QStringLiteral("b"))},
            {QStringLiteral("a"), updated},
            {QStringLiteral("reviewed"), recordOf(QStringLiteral("reviewed"))},
        },
        collections, known, QStringLiteral("me"));
    ASSERT_EQ(sorted.drafted.size(), 4u);
    EXPECT_EQ(sorted.drafted[0].kind, DraftedRecordKind::create);
    EXPECT_EQ(sorted.drafted[0].record, updated);
    EXPECT_EQ(sorted.drafted[1].kind, DraftedRecordKind::edit);
    EXPECT_EQ(sorted.drafted[2].record.uid(), QStringLiteral("b"));
    // Two updates of one reviewed record stay two edits.
    EXPECT_EQ(sorted.drafted[3].kind, DraftedRecordKind::edit);
    EXPECT_EQ(sorted.drafted[3].record.uid(), QStringLiteral("reviewed"));
    EXPECT_TRUE(sorted.dropped.empty());
}

TEST(ChunkResultsClassify, DroppedDraftsAreLoggedWithTheirWords)
{
    // The record is r9 in every line, yet the lines with an edited uid name r1: the log names the
    // edit's target when there is one and the draft's own uid otherwise.
    const auto line = [](std::optional<QString> edited, DraftDropReason reason) {
        return ChunkResults::dropLine(QStringLiteral("run-1"), {recordOf(QStringLiteral("r9")), std::move(edited), reason});
    };
    EXPECT_EQ(line(std::nullopt, DraftDropReason::collectionGone),
              QStringLiteral("run run-1 dropped a draft of r9: its collection no longer exists"));
    EXPECT_EQ(line(QStringLiteral("r1"), DraftDropReason::targetGone),
              QStringLiteral("run run-1 dropped a draft of r1: that record no longer exists"));
    EXPECT_EQ(line(QStringLiteral("r1"), DraftDropReason::notSavedYet),
              QStringLiteral("run run-1 dropped a draft of r1: that draft is not saved yet, try again"));
}

// The cut falls after the last done message, but must not separate messages with the same time. In
// the first case 6 is done and tied with 7, so the cut moves back before both: 1 to 5 are done and
// 6 is read again. In the second case moving back would leave nothing done, since 1 to 7 are all
// tied, so the cut moves forward and the rest starts at 8.
TEST(ChunkResultsSplit, CutsEachWindowAfterItsLastDoneMessageClearOfTies)
{
    struct Case
    {
        const char* what;
        int count;
        std::set<int> tied;
        std::set<QString> done;
        std::vector<QString> doneIds;    // empty: no done window
        std::vector<QString> restRange;  // first and last id of the rest; empty: none
    };
    const Case cases[] = {
        {"6 done, 6 and 7 tied", 10, {7}, {idAt(2), idAt(6)}, {idAt(1), idAt(2), idAt(3), idAt(4), idAt(5)},
         {idAt(6), idAt(10)}},
        {"1 to 7 tied, 6 done", 10, {2, 3, 4, 5, 6, 7}, {idAt(6)},
         {idAt(1), idAt(2), idAt(3), idAt(4), idAt(5), idAt(6), idAt(7)}, {idAt(8), idAt(10)}},
        {"none done", 10, {}, {QStringLiteral("$elsewhere")}, {}, {idAt(1), idAt(10)}},
        {"the last one done", 4, {}, {idAt(4)}, {idAt(1), idAt(2), idAt(3), idAt(4)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<chat::ChatEvent> events = messages(c.count, c.tied);
        // The final true marks the window as a group; the isGroup check below shows that the rest
        // inherits it.
        const ExtractionChunk chunk({ExtractionWindow(QStringLiteral("!room"), {collectionOf(QStringLiteral("c1"))}, events, true)});
        const auto split = ChunkResults::splitAtCap(chunk, c.done);
        if (c.doneIds.empty()) {
            // With nothing done, the whole window goes to the rest and no empty window is left
            // behind on the done side.
            EXPECT_TRUE(split.done.windows().empty());
        } else {
            ASSERT_EQ(split.done.windows().size(), 1u);
            EXPECT_EQ(idsOf(split.done.windows()[0].events()), c.doneIds);
        }
        if (c.restRange.empty()) {
            EXPECT_TRUE(split.rest.empty());
            continue;
        }
        ASSERT_EQ(split.rest.size(), 1u);
        const ExtractionWindow& rest = split.rest[0];
        // The rest carries only its id range, count and estimate, not the messages, and is flagged
        // so that they get read again.
        EXPECT_TRUE(rest.needsReading());
        EXPECT_TRUE(rest.events().empty());
        EXPECT_TRUE(rest.isGroup());
        EXPECT_EQ(rest.fromEventId(), c.restRange[0]);
        EXPECT_EQ(rest.toEventId(), c.restRange[1]);
        // Turns an id back into a zero-based index: "$6" gives 6 - 1 = 5, leaving 5 of 10
        // messages. The span only points into events, which has to outlive it.
        const std::size_t first = c.restRange[0].mid(1).toUInt() - 1;
        const auto restEvents = std::span<const chat::ChatEvent>(events).subspan(first);
        EXPECT_EQ(rest.messageCount(), static_cast<std::int64_t>(restEvents.size()));
        // The estimate must be worked out anew from the remaining messages, not carried over from
        // the full window.
        EXPECT_EQ(rest.estimate(), extraction::ChunkBudget::estimate(restEvents, {}));
    }
}

// The done set is empty, which would send a window with a room entirely to the rest. Without a
// room the window is kept whole on the done side instead.
TEST(ChunkResultsSplit, WindowsWithoutARoomStayDone)
{
    const ExtractionChunk chunk({ExtractionWindow(std::nullopt, {}, messages(3))});
    const auto split = ChunkResults::splitAtCap(chunk, {});
    EXPECT_EQ(split.done.windows().size(), 1u);
    EXPECT_TRUE(split.rest.empty());
}

// The result is the union of the drafts' chats and the report's stopped_after, and a null report
// simply adds nothing. Within one window splitAtCap goes by the furthest id, so here "$7" would
// decide the cut, not "$3".
TEST(ChunkResultsSplit, DoneIdsAreTheDraftsChatsAndWhereTheReportStopped)
{
    const ExtractionReport report = reportOf(R"({"outcome":"partial","stopped_after":"$7"})");
    const std::vector<CollectedDraft> drafts{
        {std::nullopt, recordOf(QStringLiteral("a"), QStringLiteral("c1"), true, {}, {}, {QStringLiteral("$2"), QStringLiteral("$3")})}};
    EXPECT_EQ(ChunkResults::doneIds(drafts, &report), (std::set<QString>{"$2", "$3", "$7"}));
    EXPECT_EQ(ChunkResults::doneIds(drafts, nullptr), (std::set<QString>{"$2", "$3"}));
}

TEST(ChunkResultsCoverage, OneSegmentPerWindowAndCollectionWithTheRoomsSummary)
{
    const auto c1 = collectionOf(QStringLiteral("c1"));
    const auto c2 = collectionOf(QStringLiteral("c2"));
    const ExtractionReport report = reportOf(R"({"outcome":"done","window_summary":"Talked about prices."})");
    // The second window also lists c1 but has no room, so it yields no segment: two collections in
    // one room make the two expected below.
    const ExtractionChunk oneRoom({ExtractionWindow(QStringLiteral("!room"), {c1, c2}, messages(3)),
                                   ExtractionWindow(std::nullopt, {c1}, messages(2))});
    const auto coverage = ChunkResults::coverageFor(oneRoom, QStringLiteral("org-1"), &report, true);
    ASSERT_EQ(coverage.size(), 2u);
    EXPECT_EQ(coverage[0].collection(), QStringLiteral("c1"));
    EXPECT_EQ(coverage[1].collection(), QStringLiteral("c2"));
    for (const auto& segment : coverage) {
        EXPECT_EQ(segment.roomId(), QStringLiteral("!room"));
        EXPECT_EQ(segment.organisation(), QStringLiteral("org-1"));
        EXPECT_EQ(segment.fromEventId(), idAt(1));
        EXPECT_EQ(segment.toEventId(), idAt(3));
        EXPECT_EQ(segment.status(), ExtractionCoverageStatus::done);
        // The room-less summary goes to the chunk's only room.
        EXPECT_EQ(segment.summary(), QStringLiteral("Talked about prices."));
    }
    // Both segments cover the same room and message range, so the uid has to differ for the two
    // collections to be kept apart.
    EXPECT_NE(coverage[0].uid(), coverage[1].uid());

    // With two rooms, a summary that names neither belongs to no particular one, so both segments
    // go without. The last argument chooses the status, and false gives failed.
    const ExtractionChunk twoRooms({ExtractionWindow(QStringLiteral("!a"), {c1}, messages(2)),
                                    ExtractionWindow(QStringLiteral("!b"), {c1}, messages(2))});
    const auto failed = ChunkResults::coverageFor(twoRooms, QStringLiteral("org-1"), &report, false);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].status(), ExtractionCoverageStatus::failed);
    EXPECT_EQ(failed[0].summary(), std::nullopt);
    EXPECT_EQ(ChunkResults::coverageFor(twoRooms, QStringLiteral("org-1"), nullptr, true)[1].summary(), std::nullopt);
}

TEST(ChunkResultsRoomStates, WrittenPerRoomAndCollectionWithDigestOrOpenItems)
{
    const auto c1 = collectionOf(QStringLiteral("c1")); // named "Collection c1"
    const auto c2 = collectionOf(QStringLiteral("c2"));
    std::string items;
    for (int i = 1; i <= 14; ++i)
        items += (i > 1 ? "," : "") + std::string(R"({"collection":"Collection c1","summary":"item )")
                 + std::to_string(i) + R"(","message_ids":["$1"]})";
    // The report refers to the collection by its name, while the resulting state carries the id
    // c1, so roomStatesFor has to match names against the collections of the chunk's windows.
    const ExtractionReport report = reportOf(
        (R"({"outcome":"done","collections":[{"collection":"Collection c1","digest":"A buyers' chat."}],"open_items":[)"
         + items + "]}")
            .c_str());
    // A second window of the same room, with ids $11 and $12 and later times than the first. Both
    // windows must merge into one state covering $1 to $12, although $4 to $10 are in neither.
    std::vector<chat::ChatEvent> later;
    for (int i = 11; i <= 12; ++i)
        later.push_back(message({.id = idAt(i), .ms = i * kMinute * 100}));
    const ExtractionChunk chunk({ExtractionWindow(QStringLiteral("!room"), {c1, c2}, messages(3)),
                                 ExtractionWindow(QStringLiteral("!room"), {c1}, later)});

    // Without a report there is nothing to write, so no state comes back, not even one with just
    // the covered range.
    EXPECT_TRUE(ChunkResults::roomStatesFor(chunk, QStringLiteral("org-1"), nullptr).empty());
    const auto states = ChunkResults::roomStatesFor(chunk, QStringLiteral("org-1"), &report);
    ASSERT_EQ(states.size(), 1u) << "c2 has neither a digest nor open items";
    const auto& state = states[0];
    EXPECT_EQ(state.collection(), QStringLiteral("c1"));
    EXPECT_EQ(state.roomId(), QStringLiteral("!room"));
    EXPECT_EQ(state.digest(), QStringLiteral("A buyers' chat."));
    EXPECT_EQ(state.coveredFromEventId(), idAt(1));
    EXPECT_EQ(state.coveredToEventId(), idAt(12));
    // At most ten open items are kept, and the cut drops the front of the list: of 14, items 1 to
    // 4 go and 5 to 14 stay in order.
    ASSERT_EQ(state.openItems().size(), 10u);
    EXPECT_EQ(state.openItems().front().summary, QStringLiteral("item 5"));
    EXPECT_EQ(state.openItems().back().summary, QStringLiteral("item 14"));
}

TEST(ChunkResultsInstructions, NameOneCollectionOrSeveral)
{
    EXPECT_TRUE(ChunkResults::instruction(1).contains(QStringLiteral("belongs in the collection above")));
    EXPECT_TRUE(ChunkResults::instruction(2).contains(QStringLiteral("belongs in the collections above")));
    // Zero takes the plural wording, so the singular is reserved for exactly one collection.
    EXPECT_TRUE(ChunkResults::instruction(0).contains(QStringLiteral("belongs in the collections above")));
    EXPECT_TRUE(ChunkResults::instruction(1).startsWith(QStringLiteral("Those are the messages. Work through them")));
    EXPECT_TRUE(ChunkResults::refillInstruction().contains(QStringLiteral("RECORDS TO FILL IN")));
}

// Whatever would be written or picked up again (drafts, leftover windows, busy rooms) comes out
// empty, while the counts, the report and the cap flag pass through so that the work of the step
// still shows.
TEST(ChunkResultsDiscarded, CommitsNothingAndKeepsTheCountsOfTheStep)
{
    auto report = std::make_shared<const ExtractionReport>(reportOf(R"({"outcome":"done"})"));
    // Designated initialisers must follow the declaration order of the fields, so reordering the
    // struct breaks this call at compile time.
    const auto result = ChunkResults::discarded({.run = QStringLiteral("run-1"),
                                                 .collections = {QStringLiteral("Leads")},
                                                 .messages = 12,
                                                 .mediaRead = 3,
                                                 .draftCalls = 2,
                                                 .emptyDraftCalls = 1,
                                                 .report = report,
                                                 .hitCap = true,
                                                 .filesNotRead = 1});
    EXPECT_EQ(result.run, QStringLiteral("run-1"));
    EXPECT_TRUE(result.drafted.empty());
    EXPECT_TRUE(result.leftover.empty());
    EXPECT_TRUE(result.busyRooms.empty());
    EXPECT_EQ(result.messages, 12);
    EXPECT_EQ(result.mediaRead, 3);
    EXPECT_EQ(result.draftCalls, 2);
    EXPECT_EQ(result.emptyDraftCalls, 1);
    // Compares the shared pointers, so the result must hold the very same report object, not an
    // equal copy.
    EXPECT_EQ(result.report, report);
    EXPECT_TRUE(result.hitCap);
    EXPECT_EQ(result.filesNotRead, 1);
    EXPECT_FALSE(result.leaseLost);
    EXPECT_FALSE(result.unreachable);
    EXPECT_EQ(result.error, QStringLiteral("cancelled"));
    // "cancelled" is only the fallback for a step without an error of its own; a given one such as
    // "timeout" is kept.
    EXPECT_EQ(ChunkResults::discarded({.error = QStringLiteral("timeout")}).error, QStringLiteral("timeout"));
}

} // namespace chunk_results_test
} // namespace pellum::test
