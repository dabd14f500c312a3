/*
 * Reads the JSON answer to a commit into typed results and sums these up as an outcome for the
 * caller. Reading is lenient inside the lists, where rows that cannot be used are skipped and
 * unknown outcomes are kept as unknown. It is strict about the answer as a whole and about the
 * type of a count, which raise a FormatError. Several tests share one sample answer and refer to
 * its rows by position, so a row added or moved there shifts their indexes.
 */
#include "core/errors/Errors.h"
#include "services/extraction/models/AiCommitResult.h"
#include "services/extraction/models/ExtractionCommitOutcome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pellum::test {
namespace {

using namespace extraction;

// Mixes good rows with damaged ones. Of ten records, the one with a numeric uid and the plain
// string are dropped, leaving eight; of six updates, the one without a record_uid is dropped,
// leaving five. Contacts and coverage each lose one entry that is not an object.
const char* const kAnswer = R"({
  "records": [
    {"uid": "n1", "collection": "leads", "outcome": "created", "record": {"uid": "n1", "reviewed": false}},
    {"uid": "n2", "collection": "leads", "outcome": "auto_accepted", "record": {"uid": "n2", "reviewed": true}},
    {"uid": "n3", "collection": "leads", "outcome": "exists", "record": {"uid": "n3", "reviewed": true}},
    {"uid": "n4", "outcome": "exists"},
    {"uid": "n5", "collection": "leads", "outcome": "deleted"},
    {"uid": "n6", "collection": "gone", "outcome": "collection_gone"},
    {"uid": "n7", "collection": "leads", "outcome": "conflict"},
    {"uid": "n8", "collection": 5, "outcome": "Created"},
    {"uid": 9, "outcome": "created"},
    "not an object"
  ],
  "updates": [
    {"record_uid": "r1", "outcome": "amended", "record": {"uid": "r1", "reviewed": false}},
    {"record_uid": "r2", "outcome": "change_pending", "change": {"uid": "ch-2"}},
    {"record_uid": "r3", "outcome": "change_pending"},
    {"record_uid": "r4", "outcome": "gone"},
    {"record_uid": "r5", "outcome": 3, "record": {"uid": "r5"}},
    {"outcome": "gone"}
  ],
  "contacts": [{"uid": "k1"}, 4],
  "coverage": [{"id":41,"uid":"cov-1","organisation":"org-1","room_id":"!a","collection":"c1","run":"run-1",
    "from_ts":1700000000123,"from_event_id":"$e1","to_ts":1700000999456,"to_event_id":"$e2","summary":"Orders.",
    "tape_ref":null,"processed_at":"2024-05-01T07:30:00.250+00:00","status":"done","superseded_by":null,
    "created_by":"u1","updated_by":null,"created_at":"2024-05-01T07:30:00.250Z","updated_at":null}, "x"],
  "room_states": [{"id":"7","uid":"rs-1","organisation":"org-1","room_id":"!a:x","collection":"c1","digest":"A supplier chat.",
    "open_items":[],"covered_from_ts":1700000000000,"covered_from_event_id":"$e1","covered_to_ts":1700000500000,
    "covered_to_event_id":"$e9","created_by":"u1","updated_by":"u2","created_at":"2024-05-01T07:30:00Z","updated_at":null}],
  "counts": {"created": 1, "auto_accepted": 1, "amended": 1.9, "changes": 2, "skipped": null}
})";

// Follows the sample through both stages, first the lists as read and then the outcome derived
// from them.
TEST(AiCommitResultTest, AnAnswerIsReadLenientlyAndSummarised)
{
    const AiCommitResult result = AiCommitResult::fromJson(Json::parse(kAnswer));
    ASSERT_EQ(result.records.size(), 8u);
    // A missing collection and one that is not a string both read as empty; the row itself is kept
    // because its uid is usable.
    EXPECT_EQ(result.records[3].collection, "") << "no collection given";
    EXPECT_EQ(result.records[7].collection, "");
    // "Created" differs from the wire value only in its capital, and that is enough to make it
    // unknown.
    EXPECT_EQ(result.records[7].outcome, AiRecordOutcome::unknown) << "wire values match exactly";
    EXPECT_EQ(result.records[6].outcome, AiRecordOutcome::conflict);
    ASSERT_EQ(result.updates.size(), 5u);
    EXPECT_EQ(result.updates[4].outcome, AiUpdateOutcome::unknown);
    EXPECT_EQ(result.contacts.size(), 1u);
    EXPECT_EQ(result.coverage.size(), 1u);
    EXPECT_EQ(result.roomStates.size(), 1u);
    // In order: created, auto-accepted, amended, changes, skipped. The 1.9 is cut to 1, not
    // rounded to 2, and the null reads as 0.
    EXPECT_EQ(result.counts, (AiCommitCounts{1, 1, 1, 2, 0}));

    // Rows come from n1, n2, n3 and r1. The update r5 carries a record too, but its outcome is
    // unknown, so that record is left out.
    EXPECT_EQ(result.recordRows().size(), 4u) << "three record rows, then the amended update's";
    EXPECT_EQ(result.recordUids(), (QSet<QString>{"n1", "n2", "n3", "r1"}));
    ASSERT_EQ(result.changeRows().size(), 1u);
    EXPECT_EQ((*result.changeRows()[0])["uid"], "ch-2");

    const ExtractionCommitOutcome outcome = ExtractionCommitOutcome::from(result, {QStringLiteral("a.png r1 (too big)")});
    // Created, auto-accepted and existing records count as committed. Deleted, conflicting,
    // collection-gone and unknown ones do not. n4 exists but came without its record, so its
    // collection is empty and it counts as not reviewed.
    EXPECT_EQ(outcome.records, (std::vector<CommittedRecord>{{"leads", false, "n1"},
                                                             {"leads", true, "n2"},
                                                             {"leads", true, "n3"},
                                                             {"", false, "n4"}}));
    // Depends on the outcome and not on the review flag: n3 is reviewed as well, but it existed
    // before.
    EXPECT_EQ(outcome.autoAccepted, QStringList{"n2"});
    EXPECT_EQ(outcome.amended, QStringList{"r1"});
    // r3 is pending even though its change row is missing; it is absent only from the list of
    // changes.
    EXPECT_EQ(outcome.pending, (QStringList{"r2", "r3"}));
    EXPECT_EQ(outcome.changes, QStringList{"ch-2"}) << "a pending update without its row names no change";
    EXPECT_EQ(outcome.gone, QStringList{"r4"});
    EXPECT_EQ(outcome.filesLeftOff, QStringList{"a.png r1 (too big)"});
    EXPECT_EQ(outcome.counts, result.counts);
}

// A missing list is no error, and neither is one of the wrong type: an object or a string in its
// place reads as an empty list.
TEST(AiCommitResultTest, MissingListsAndCountsReadAsEmpty)
{
    const AiCommitResult empty = AiCommitResult::fromJson(Json::object());
    EXPECT_TRUE(empty.records.empty());
    EXPECT_TRUE(empty.updates.empty());
    EXPECT_TRUE(empty.contacts.empty());
    EXPECT_TRUE(empty.coverage.empty());
    EXPECT_TRUE(empty.roomStates.empty());
    EXPECT_EQ(empty.counts, AiCommitCounts{});
    // Counts given as an array read as all zeros. A single count of the wrong type inside an
    // object is treated differently and fails.
    const AiCommitResult odd =
        AiCommitResult::fromJson(Json::parse(R"({"records": {"uid": "n1"}, "updates": "x", "counts": [1]})"));
    EXPECT_TRUE(odd.records.empty());
    EXPECT_TRUE(odd.updates.empty());
    EXPECT_EQ(odd.counts, AiCommitCounts{});
}

// Marks where leniency ends. An answer that is not an object is refused, and so is a count that is
// present, not null and not a number, because reading it as 0 would report a wrong total.
TEST(AiCommitResultTest, WhatIsNotACommitResultFailsTheRead)
{
    struct Case
    {
        const char* answer;
        const char* message;
    };
    const std::vector<Case> cases = {
        {R"([])", "Not a commit result: array"},
        {R"("done")", "Not a commit result: string"},
        {R"(null)", "Not a commit result: null"},
        {R"({"counts": {"created": "3"}})", "The commit count \"created\" must be a number"},
        {R"({"counts": {"skipped": true}})", "The commit count \"skipped\" must be a number"},
    };
    for (const Case& test : cases) {
        try {
            // Only reaching the next line means the read succeeded, which is the failure here. The
            // message is compared in full, including the JSON type or the name of the count.
            AiCommitResult::fromJson(Json::parse(test.answer));
            ADD_FAILURE() << test.answer << " was read";
        } catch (const FormatError& e) {
            EXPECT_EQ(std::string(e.what()), test.message);
        }
    }
}

// Anything that is not a known wire string, such as null or true, maps to unknown and does not
// throw, so a new outcome cannot break the reading of an answer.
TEST(AiCommitResultTest, OutcomesAndCountsHaveTheirWireForms)
{
    EXPECT_EQ(aiRecordOutcomeFromValue("auto_accepted"), AiRecordOutcome::autoAccepted);
    EXPECT_EQ(aiRecordOutcomeFromValue("collection_gone"), AiRecordOutcome::collectionGone);
    EXPECT_EQ(aiRecordOutcomeFromValue("unknown"), AiRecordOutcome::unknown);
    EXPECT_EQ(aiRecordOutcomeFromValue(nullptr), AiRecordOutcome::unknown);
    EXPECT_EQ(aiUpdateOutcomeFromValue("change_pending"), AiUpdateOutcome::changePending);
    EXPECT_EQ(aiUpdateOutcomeFromValue(true), AiUpdateOutcome::unknown);
    EXPECT_EQ(wireValue(AiRecordOutcome::exists), "exists");
    EXPECT_EQ(wireValue(AiUpdateOutcome::gone), "gone");

    // Counts add field by field, for example 2 + 20 = 22 auto-accepted. The dumped text also fixes
    // the order of the keys, and reading it back must give the same counts.
    const AiCommitCounts sum = AiCommitCounts{1, 2, 3, 4, 5} + AiCommitCounts{10, 20, 30, 40, 50};
    EXPECT_EQ(sum.toJson().dump(), R"({"created":11,"auto_accepted":22,"amended":33,"changes":44,"skipped":55})");
    EXPECT_EQ(AiCommitCounts::fromJson(sum.toJson()), sum);
}

// Coverage and room states become model objects, so they are checked through their accessors and
// not as raw JSON.
TEST(AiCommitResultTest, CoverageAndRoomStatesAreReadAsTheirValues)
{
    const AiCommitResult result = AiCommitResult::fromJson(Json::parse(kAnswer));
    ASSERT_EQ(result.coverage.size(), 1u);
    EXPECT_EQ(result.coverage[0].uid(), "cov-1");
    EXPECT_EQ(result.coverage[0].status(), ExtractionCoverageStatus::done);
    ASSERT_EQ(result.roomStates.size(), 1u);
    EXPECT_EQ(result.roomStates[0].roomId(), "!a:x");
    EXPECT_EQ(result.roomStates[0].digest(), std::optional<QString>("A supplier chat."));
}

// One bad row must cost only itself: the rows before and after it are kept, in their order.
TEST(AiCommitResultTest, RowsThatDoNotReadAreSkipped)
{
    Json answer = Json::parse(kAnswer);
    Json broken = answer["coverage"][0];
    // Changes a copy of a valid row in one place, so the numeric uid is the only reason for it to
    // be skipped.
    broken["uid"] = 5;
    Json second = answer["coverage"][0];
    second["uid"] = "cov-2";
    // The bad row stands in the middle, which would expose a reader that stops at the first
    // failure. The new array copies the old first row before it replaces the list.
    answer["coverage"] = Json::array({answer["coverage"][0], broken, second});
    const AiCommitResult result = AiCommitResult::fromJson(answer);
    ASSERT_EQ(result.coverage.size(), 2u);
    EXPECT_EQ(result.coverage[0].uid(), "cov-1");
    EXPECT_EQ(result.coverage[1].uid(), "cov-2");
}

} // namespace
} // namespace pellum::test
