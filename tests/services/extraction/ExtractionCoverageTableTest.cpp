/*
 * Runs the reads and writes of the coverage data access on a local database and compares the rows,
 * and in places the statements sent, with what was stored just before. A test fills in a Make,
 * stores it under a uid of its own and checks which uids or times come back. takeStatements()
 * hands over what has run and starts afresh, so it is called once to drop the set-up and again
 * after the query under test. Most queries filter on status, workspace, collection and room, so
 * the stored rows differ in just these.
 */
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"

#include "tests/services/extraction/CoverageStoreFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace pellum::test {
namespace coverage_table_test {

using namespace extraction;
using database::Value;
using Status = ExtractionCoverageStatus;

utils::Instant atSeconds(std::int64_t seconds)
{
    return utils::Instant(std::chrono::seconds(seconds));
}

std::vector<QString> uidsOf(const std::vector<ExtractionCoverage>& segments)
{
    std::vector<QString> out;
    for (const auto& s : segments)
        out.push_back(s.uid());
    return out;
}

// The ids run from first upwards and start with !r, which is the mark that roomValues() looks for.
std::vector<QString> rooms(int count, int first = 0)
{
    std::vector<QString> out;
    for (int i = first; i < first + count; ++i)
        out.push_back(QStringLiteral("!r%1").arg(i));
    return out;
}

//! How many values the statement's room list binds ("room_id" IN (...)).
std::size_t roomValues(const database::Statement& statement)
{
    // The bound values also hold collections and the workspace, so rooms are told apart by their
    // prefix. This works for ids from rooms() only; a room such as !a is not counted.
    return std::size_t(std::count_if(statement.args.begin(), statement.args.end(), [](const Value& v) {
        return v.type() == Value::Type::Text && v.toText().rfind("!r", 0) == 0;
    }));
}

class ExtractionCoverageTable : public CoverageStoreTest
{
protected:
    // A fixed uid lets a test say which row it expects back and lets a later update reach the same
    // row.
    ExtractionCoverage::Make named(const char* uid, ExtractionCoverage::Make make)
    {
        make.uid = QString::fromLatin1(uid);
        return make;
    }
    void storeNamed(const char* uid, ExtractionCoverage::Make make) { store(named(uid, std::move(make))); }
};

TEST_F(ExtractionCoverageTable, RoundTripKeepsMillisecondsAndWholeSecondsElsewhere)
{
    seedRun("run-1");
    ExtractionCoverage::Make make = segment("!a", 1700000000123, 1700000999456, Status::failed);
    make.uid = QStringLiteral("cov-1");
    make.id = 77;
    make.run = QStringLiteral("run-1");
    make.summary = QStringLiteral("Orders.");
    make.tapeRef = QStringLiteral("tape");
    make.supersededBy = QStringLiteral("cov-0");
    make.createdByUid = QStringLiteral("u1");
    make.updatedByUid = QStringLiteral("u2");
    // The 900 ms here and the 10 ms below are there to be lost: these columns keep whole seconds,
    // while the from and to times keep their 123 and 456 ms.
    make.processedAt = atSeconds(1714550400) + std::chrono::milliseconds(900);
    make.updatedAt = atSeconds(1714550500) + std::chrono::milliseconds(10);
    store(make);

    const auto back = await(coverage().select(Value("cov-1")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id(), 77);
    EXPECT_EQ(back->run(), QStringLiteral("run-1"));
    EXPECT_EQ(back->fromTs(), atMillis(1700000000123));
    EXPECT_EQ(back->toTs(), atMillis(1700000999456));
    EXPECT_EQ(back->status(), Status::failed);
    EXPECT_EQ(back->summary(), QStringLiteral("Orders."));
    EXPECT_EQ(back->tapeRef(), QStringLiteral("tape"));
    EXPECT_EQ(back->supersededBy(), QStringLiteral("cov-0"));
    EXPECT_EQ(back->createdByUid(), QStringLiteral("u1"));
    EXPECT_EQ(back->updatedByUid(), QStringLiteral("u2"));
    EXPECT_EQ(back->processedAt(), atSeconds(1714550400));
    // Not set above, so this is the creation time that segment() gives every row; the last test
    // builds on it too.
    EXPECT_EQ(back->createdAt(), atSeconds(1700000000));
    EXPECT_EQ(back->updatedAt(), atSeconds(1714550500));
}

TEST_F(ExtractionCoverageTable, InsertLeavesAMissingIdNullAndTheUpdateWritesIt)
{
    storeNamed("cov-1", segment("!a", 1, 2));
    EXPECT_TRUE(query(R"(SELECT id FROM extraction_coverage WHERE uid = 'cov-1')").front().at(0).isNull());
    ExtractionCoverage::Make make = named("cov-1", segment("!a", 1, 2));
    make.id = 9;
    EXPECT_EQ(await(coverage().update(ExtractionCoverage(make))), 1);
    EXPECT_EQ(await(coverage().select(Value("cov-1")))->id(), 9);
    // An update writes the whole row, so a missing id clears the stored 9 and does not leave it as
    // it was.
    make.id.reset();
    EXPECT_EQ(await(coverage().update(ExtractionCoverage(make))), 1);
    EXPECT_FALSE(await(coverage().select(Value("cov-1")))->id());
}

// The two references behave differently on deletion: without its run a segment stays and only
// loses the run, while without its collection the segment itself goes.
TEST_F(ExtractionCoverageTable, ForeignKeysHoldAndADeletedRunIsCleared)
{
    ExtractionCoverage::Make noCollection = segment("!a", 1, 2);
    noCollection.collection = QStringLiteral("gone");
    EXPECT_ANY_THROW(store(noCollection));
    ExtractionCoverage::Make noRun = segment("!a", 1, 2);
    noRun.run = QStringLiteral("run-x");
    EXPECT_ANY_THROW(store(noRun));

    seedRun("run-1");
    ExtractionCoverage::Make withRun = named("cov-1", segment("!a", 1, 2));
    withRun.run = QStringLiteral("run-1");
    store(withRun);
    query("DELETE FROM extraction_runs WHERE uid = 'run-1'");
    EXPECT_FALSE(await(coverage().select(Value("cov-1")))->run());
    query("DELETE FROM collections WHERE uid = 'c1'");
    EXPECT_FALSE(await(coverage().select(Value("cov-1"))));
}

TEST_F(ExtractionCoverageTable, LastReadByCollectionWithoutCollectionsOrRoomsAsksNothing)
{
    storeNamed("cov-1", segment("!a", 1, 2));
    takeStatements();
    EXPECT_TRUE(await(coverage().lastReadByCollection({}, "org-1")).empty());
    // An empty room list means no rooms and gives an empty answer, whereas leaving the argument
    // out means all rooms. The two must not be mixed up, or asking about no rooms would report on
    // every room.
    EXPECT_TRUE(await(coverage().lastReadByCollection({"c1"}, "org-1", std::vector<QString>{})).empty());
    EXPECT_TRUE(takeStatements().empty());
}

TEST_F(ExtractionCoverageTable, LastReadByCollectionTakesTheLatestDoneSegmentOfTheWorkspace)
{
    storeNamed("a", segment("!a", 1, 2, Status::done, 1700000100));
    storeNamed("b", segment("!b", 1, 2, Status::done, 1700000300));
    // The failed and the superseded segment have the latest times of the workspace, so c1 would
    // show 1700000900 if either were counted.
    storeNamed("failed", segment("!a", 5, 6, Status::failed, 1700000900));
    storeNamed("superseded", segment("!a", 7, 8, Status::superseded, 1700000900));
    ExtractionCoverage::Make other = named("c2", segment("!a", 1, 2, Status::done, 1700000200));
    other.collection = QStringLiteral("c2");
    store(other);
    ExtractionCoverage::Make otherOrg = named("org2", segment("!a", 1, 2, Status::done, 1700000999));
    otherOrg.organisation = QStringLiteral("org-2");
    otherOrg.collection = QStringLiteral("c3");
    store(otherOrg);
    takeStatements();

    // c1 is named twice and still gives one entry, with the later of its two done times. c3 is
    // missing because its only segment belongs to org-2.
    const auto all = await(coverage().lastReadByCollection({"c1", "c2", "c3", "c1"}, "org-1"));
    EXPECT_EQ(all, (std::map<QString, utils::Instant>{{"c1", atSeconds(1700000300)}, {"c2", atSeconds(1700000200)}}));
    const auto statements = takeStatements();
    // One grouped statement serves all collections; a query for each would show up as more.
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_NE(statements[0].sql.find("MAX("), std::string::npos);

    // Narrowed to !a, the later read in !b no longer counts, so c1 falls back from 1700000300 to
    // 1700000100. Naming the room twice changes nothing.
    const auto inA = await(coverage().lastReadByCollection({"c1"}, "org-1", std::vector<QString>{"!a", "!a"}));
    EXPECT_EQ(inA, (std::map<QString, utils::Instant>{{"c1", atSeconds(1700000100)}}));
}

TEST_F(ExtractionCoverageTable, ThousandAndOneRoomsRunThreeStatementsAndTheLaterTimeWins)
{
    const std::vector<QString> many = rooms(1001);
    // Rooms are asked for in batches of 500, so index 3 falls into the first, 700 into the second
    // and 1000 into the third. The batches give 1700000500, 1700000100 and 1700000900, and the
    // largest of them has to win.
    storeNamed("first-batch", segment(many[3], 1, 2, Status::done, 1700000500));
    storeNamed("last-batch", segment(many[1000], 1, 2, Status::done, 1700000900));
    storeNamed("middle-batch", segment(many[700], 1, 2, Status::done, 1700000100));
    takeStatements();

    const auto latest = await(coverage().lastReadByCollection({"c1"}, "org-1", many));
    EXPECT_EQ(latest, (std::map<QString, utils::Instant>{{"c1", atSeconds(1700000900)}}));
    const auto statements = takeStatements();
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(roomValues(statements[0]), 500u);
    EXPECT_EQ(roomValues(statements[1]), 500u);
    EXPECT_EQ(roomValues(statements[2]), 1u);

    // The earliest start: same batching, done and failed count, superseded never.
    storeNamed("failed-early", segment(many[1000], -50, 0, Status::failed));
    // Its start of -90 is earlier than the 1 of the done segment in the same room, yet the
    // expected answer for that room stays 1.
    storeNamed("superseded-early", segment(many[3], -90, 0, Status::superseded));
    takeStatements();
    const auto earliest = await(coverage().earliestFromByRoom("c1", "org-1", many));
    EXPECT_EQ(earliest, (std::map<QString, utils::Instant>{
                            {many[3], atMillis(1)}, {many[700], atMillis(1)}, {many[1000], atMillis(-50)}}));
    EXPECT_EQ(takeStatements().size(), 3u);
    EXPECT_TRUE(await(coverage().earliestFromByRoom("c1", "org-1", {})).empty());
    EXPECT_TRUE(takeStatements().empty());
}

struct AdjacentCase
{
    const char* name;
    // True looks back for the latest done segment ending at or before the moment; false looks
    // forward for the earliest done one starting at or after it.
    bool before;
    std::int64_t moment;
    std::vector<std::tuple<const char*, std::int64_t, std::int64_t, Status>> segments;
    std::optional<const char*> expected;
};

// A done neighbour only counts if no failed segment lies between it and the moment. Looking back
// from 1000 with a done end at 400, a failed end at 600 blocks it, since 400 < 600 < 1000; failed
// ends at 400 or 1000 do not, as both limits are strict. Looking forward the starts are compared
// in the same way: a failed start at 1500 blocks a done start at 2000.
TEST_F(ExtractionCoverageTable, AdjacentSegmentChecksForAFailedGap)
{
    const AdjacentCase cases[] = {
        {"before: the nearest done end", true, 1000, {{"old", 100, 200, Status::done}, {"near", 300, 400, Status::done}}, "near"},
        {"before: ending exactly at the moment", true, 1000, {{"at", 900, 1000, Status::done}}, "at"},
        {"before: a failed end strictly between blocks", true, 1000,
         {{"near", 300, 400, Status::done}, {"gap", 500, 600, Status::failed}}, std::nullopt},
        {"before: a failed end at the candidate's end does not block", true, 1000,
         {{"near", 300, 400, Status::done}, {"gap", 350, 400, Status::failed}}, "near"},
        {"before: a failed end at the moment does not block", true, 1000,
         {{"near", 300, 400, Status::done}, {"gap", 900, 1000, Status::failed}}, "near"},
        {"before: only failed and superseded", true, 1000,
         {{"f", 300, 400, Status::failed}, {"s", 500, 600, Status::superseded}}, std::nullopt},
        {"before: a superseded one in between does not block", true, 1000,
         {{"near", 300, 400, Status::done}, {"s", 500, 600, Status::superseded}}, "near"},
        {"after: the nearest done start", false, 1000, {{"far", 3000, 3100, Status::done}, {"near", 2000, 2100, Status::done}}, "near"},
        {"after: starting exactly at the moment", false, 1000, {{"at", 1000, 1100, Status::done}}, "at"},
        {"after: a failed start strictly between blocks", false, 1000,
         {{"near", 2000, 2100, Status::done}, {"gap", 1500, 1600, Status::failed}}, std::nullopt},
        {"after: a failed start at the candidate's start or the moment does not block", false, 1000,
         {{"near", 2000, 2100, Status::done}, {"g1", 2000, 2050, Status::failed}, {"g2", 1000, 1050, Status::failed}}, "near"},
        {"after: nothing after", false, 1000, {{"old", 100, 200, Status::done}}, std::nullopt},
    };
    for (const AdjacentCase& c : cases) {
        // Each case starts from an empty table, since the cases reuse uids such as near and gap.
        query("DELETE FROM extraction_coverage");
        for (const auto& [uid, from, to, status] : c.segments)
            storeNamed(uid, segment("!a", from, to, status));
        // Another room and another collection never count.
        storeNamed("other-room", segment("!b", 950, 999, Status::done));
        const auto found = await(coverage().adjacentSegment(c.before, atMillis(c.moment), "c1", "org-1", "!a"));
        if (c.expected) {
            ASSERT_TRUE(found) << c.name;
            EXPECT_EQ(found->uid(), QString::fromLatin1(*c.expected)) << c.name;
        } else {
            // The message is only built when the check fails, and then found holds a segment, so
            // reading its uid here is valid.
            EXPECT_FALSE(found) << c.name << " gave " << found->uid().toStdString();
        }
    }
}

TEST_F(ExtractionCoverageTable, MomentsCompareAsMillisecondsRoundedDown)
{
    storeNamed("at", segment("!a", 900, 1000));
    storeNamed("negative", segment("!b", -5, -1));
    // At 1000.999 ms the moment is rounded down to 1000, so the segment ending at 1000 is still
    // the one found.
    const auto justAfter = atMillis(1000) + std::chrono::microseconds(999);
    EXPECT_EQ(await(coverage().adjacentSegment(true, justAfter, "c1", "org-1", "!a"))->uid(), QStringLiteral("at"));
    // Half a millisecond before the epoch is -1 ms, the end of the segment.
    const auto halfBefore = utils::Instant(std::chrono::microseconds(-500));
    EXPECT_EQ(await(coverage().adjacentSegment(true, halfBefore, "c1", "org-1", "!b"))->uid(), QStringLiteral("negative"));
    // The moment of -0.999 ms becomes -1, and the only segment in !b starts at -5, so nothing
    // starts at or after it.
    EXPECT_FALSE(await(coverage().adjacentSegment(false, atMillis(-1) + std::chrono::microseconds(1), "c1", "org-1", "!b")));
}

TEST_F(ExtractionCoverageTable, SegmentListsByRoomAndRun)
{
    seedRun("run-1");
    seedRun("run-2", "org-2");
    auto ofRun = [](ExtractionCoverage::Make make, const char* run) {
        make.run = QString::fromLatin1(run);
        return make;
    };
    storeNamed("d1", ofRun(segment("!a", 1, 10), "run-1"));
    storeNamed("d2", segment("!a", 20, 30));
    storeNamed("f1", ofRun(segment("!a", 40, 50, Status::failed), "run-1"));
    storeNamed("f2", ofRun(segment("!a", 60, 70, Status::failed), "run-1"));
    storeNamed("s1", ofRun(segment("!a", 80, 90, Status::superseded), "run-1"));
    storeNamed("other", ofRun(segment("!b", 5, 100, Status::failed), "run-1"));
    ExtractionCoverage::Make elsewhere = named("org2", ofRun(segment("!a", 1, 200), "run-2"));
    elsewhere.organisation = QStringLiteral("org-2");
    elsewhere.collection = QStringLiteral("c3");
    store(elsewhere);

    // The latest end comes first: d2 ends at 30 and d1 at 10. The failed and superseded segments
    // of the room are left out.
    EXPECT_EQ(uidsOf(await(coverage().doneSegments("c1", "org-1", "!a"))), (std::vector<QString>{"d2", "d1"}));
    // The stretches of several collections in one read, with what says what they cover,
    // and the first and last messages of those asked for by their rows.
    auto stretches = await(coverage().doneStretches({"c1", "c2", "c1"}, "org-1", "!a"));
    // Sorted here so that the checks do not depend on the order the stretches come back in.
    std::sort(stretches.begin(), stretches.end(), [](const auto& a, const auto& b) { return a.fromTs < b.fromTs; });
    const auto read = await(coverage().doneSegments("c1", "org-1", "!a"));
    ASSERT_EQ(read.size(), 2u);
    const ExtractionCoverage& d1 = read.back();
    const ExtractionCoverage& d2 = read.front();
    ASSERT_EQ(stretches.size(), 2u);
    for (const auto& [stretch, segment] : {std::pair{stretches[0], d1}, std::pair{stretches[1], d2}}) {
        EXPECT_EQ(stretch.collection, QStringLiteral("c1"));
        EXPECT_EQ(stretch.fromTs, segment.fromTs());
        EXPECT_EQ(stretch.toTs, segment.toTs());
        EXPECT_EQ(stretch.processedAt, segment.processedAt());
        // The row of a stretch is the table's rowid, which is what stretchEnds() takes to find the
        // same segment again.
        EXPECT_EQ(scalar("SELECT uid FROM extraction_coverage WHERE rowid = ?", {Value(stretch.row)}).toQString(),
                  segment.uid());
    }
    // A row asked for twice comes back once, so three rows in give two ends out.
    auto ends = await(coverage().stretchEnds({stretches[1].row, stretches[0].row, stretches[1].row}));
    std::sort(ends.begin(), ends.end(), [](const auto& a, const auto& b) { return a.fromTs < b.fromTs; });
    ASSERT_EQ(ends.size(), 2u);
    for (const auto& [end, segment, stretch] :
         {std::tuple{ends[0], d1, stretches[0]}, std::tuple{ends[1], d2, stretches[1]}}) {
        EXPECT_EQ(end.row, stretch.row);
        EXPECT_EQ(end.fromTs, segment.fromTs());
        EXPECT_EQ(end.toTs, segment.toTs());
        EXPECT_EQ(end.fromEventId, segment.fromEventId());
        EXPECT_EQ(end.toEventId, segment.toEventId());
    }
    const auto elsewhere2 = await(coverage().doneStretches({"c3"}, "org-2", "!a"));
    ASSERT_EQ(elsewhere2.size(), 1u);
    EXPECT_EQ(elsewhere2[0].collection, QStringLiteral("c3"));
    EXPECT_TRUE(await(coverage().doneStretches({"c3"}, "org-1", "!a")).empty());
    EXPECT_TRUE(await(coverage().doneStretches({}, "org-1", "!a")).empty());
    auto failed = uidsOf(await(coverage().failedSegmentsOfRun("c1", "!a", "run-1")));
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<QString>{"f1", "f2"}));
    // Every status and room of the run is listed, latest end first: 100, 90, 70, 50 and 10. d2 has
    // no run and so is missing.
    EXPECT_EQ(uidsOf(await(coverage().forRun("run-1"))), (std::vector<QString>{"other", "s1", "f2", "f1", "d1"}));
    EXPECT_EQ(uidsOf(await(coverage().forRun("run-2"))), (std::vector<QString>{"org2"}));

    EXPECT_EQ(uidsOf(await(coverage().forReport({}, "org-1", std::vector<QString>{"!a"}))),
              (std::vector<QString>{"s1", "f2", "f1", "d2", "d1"}));
    // An empty list is no filter in this query: all six segments of org-1 come back, unlike
    // lastReadByCollection(), where an empty room list gives nothing.
    EXPECT_EQ(await(coverage().forReport({}, "org-1", std::vector<QString>{})).size(), 6u);
    EXPECT_EQ(await(coverage().forReport({"c2"}, "org-1")).size(), 0u);

    // A row removed since it was read has no ends.
    ASSERT_EQ(await(coverage().deleteByPrimaryKey(Value("d1"))), 1);
    // The stretches were read before d1 was deleted, so one of the two rows is gone. The answer is
    // simply shorter, which is why ends have to be matched by their row and not by their position.
    const auto left = await(coverage().stretchEnds({stretches[0].row, stretches[1].row}));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].row, stretches[1].row);
    EXPECT_TRUE(await(coverage().stretchEnds({})).empty());
}

TEST_F(ExtractionCoverageTable, ForReportReturnsTheFiveHundredLatestEnds)
{
    std::vector<ExtractionCoverage> many;
    for (int i = 0; i < 600; ++i) {
        // Segment i ends at i * 10 + 5, so a higher number is always a later end. Spreading them
        // over seven rooms shows that the limit holds for the whole report and not for each room.
        ExtractionCoverage::Make make = segment(QStringLiteral("!r%1").arg(i % 7), i * 10, i * 10 + 5);
        make.uid = QStringLiteral("s%1").arg(i);
        many.emplace_back(std::move(make));
    }
    await(coverage().insertMultiple(many));
    const auto report = await(coverage().forReport({"c1"}, "org-1"));
    ASSERT_EQ(report.size(), 500u);
    EXPECT_EQ(report.front().uid(), QStringLiteral("s599"));
    // Of the 600 segments, s599 down to s100 make up the 500 latest ends, and s99 is the first one
    // cut.
    EXPECT_EQ(report.back().uid(), QStringLiteral("s100"));
}

TEST_F(ExtractionCoverageTable, LastUpdatedTimestampTakesTheLaterOfBothColumns)
{
    // An empty table gives no time at all, not a zero one.
    EXPECT_FALSE(await(coverage().lastUpdatedTimestamp()));
    storeNamed("a", segment("!a", 1, 2));
    EXPECT_EQ(await(coverage().lastUpdatedTimestamp()), atSeconds(1700000000));
    ExtractionCoverage::Make updated = named("b", segment("!a", 3, 4));
    updated.updatedAt = atSeconds(1700000050);
    store(updated);
    EXPECT_EQ(await(coverage().lastUpdatedTimestamp()), atSeconds(1700000050));
    ExtractionCoverage::Make newer = named("c", segment("!a", 5, 6));
    // The creation time is now the latest value, ahead of the 1700000050 in the other row's update
    // column, so reading the update column alone would miss it.
    newer.createdAt = atSeconds(1700000090);
    store(newer);
    EXPECT_EQ(await(coverage().lastUpdatedTimestamp()), atSeconds(1700000090));
}

} // namespace coverage_table_test
} // namespace pellum::test
