// Ranges, uncovered stretches and the resolution of rooms and chunks over coverage and
// the chat store.
#include "core/errors/Errors.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "tests/services/extraction/CoverageStoreFixture.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace pellum::test {
// Named after the file: unity builds compile the tests of this binary side by side.
namespace scope_resolver_test {

using database::Value;
using extraction::ExtractionChunk;
using extraction::ExtractionCoverage;
using extraction::ExtractionCoverageStatus;
using extraction::ExtractionRange;
using extraction::ExtractionScopeResolver;
using extraction::ExtractionSkip;
using extraction::ExtractionSkipReason;
using extraction::ExtractionWindow;
using Resolution = ExtractionScopeResolver::RoomResolution;

constexpr std::int64_t kReadAt = 1700000000; // seconds: when the done segments were read
const QString kRoom = QStringLiteral("!room");

ExtractionRange range(const char* from, const char* to)
{
    return {iso(from), iso(to)};
}

ExtractionRange millis(std::int64_t from, std::int64_t to)
{
    return {atMillis(from), atMillis(to)};
}

TEST(ExtractionRangeTest, SubtractLeavesWhatLiesOutsideTheCovers)
{
    const auto day = [](const char* time) { return std::string("2024-05-01T") + time + "Z"; };
    const ExtractionRange wanted{iso(day("09:00:00")), iso(day("12:00:00"))};
    const ExtractionRange done{iso(day("10:00:00.000")), iso(day("10:59:59.999"))};
    EXPECT_EQ(wanted.subtract({done}),
              (std::vector<ExtractionRange>{{iso(day("09:00:00")), iso(day("09:59:59.999"))},
                                            {iso(day("11:00:00.000")), iso(day("12:00:00"))}}));
    EXPECT_TRUE(wanted.subtract({wanted}).empty());
    EXPECT_EQ(wanted.subtract({{iso(day("13:00:00")), iso(day("14:00:00"))}, {wanted.to, wanted.from}}),
              std::vector<ExtractionRange>{wanted});
    // Two covers, given out of order, cut one range into three.
    EXPECT_EQ(millis(0, 100).subtract({millis(60, 70), millis(10, 20)}),
              (std::vector<ExtractionRange>{millis(0, 9), millis(21, 59), millis(71, 100)}));
}

// On whole milliseconds a range less its covers is the run of instants in it that no cover
// holds: seeded ranges and covers (some empty, some outside, some overlapping) against that.
TEST(ExtractionRangeTest, SubtractLeavesTheInstantsNoCoverHolds)
{
    std::mt19937 random(42);
    const auto at = [&](int most) { return std::int64_t(random() % unsigned(most + 1)); };
    for (int round = 0; round < 500; ++round) {
        const ExtractionRange wanted = millis(at(60), at(120));
        std::vector<ExtractionRange> covers;
        for (int c = int(random() % 7); c > 0; --c)
            covers.push_back(millis(at(130) - 5, at(130) - 5));
        std::vector<ExtractionRange> expected;
        for (std::int64_t ms = 0; ms <= 130; ++ms) {
            const bool left = ExtractionRange{atMillis(ms), atMillis(ms)}.meets(wanted)
                              && std::none_of(covers.begin(), covers.end(), [&](const ExtractionRange& c) {
                                     return !c.isEmpty() && c.meets({atMillis(ms), atMillis(ms)});
                                 });
            if (!left)
                continue;
            if (!expected.empty() && expected.back().to == atMillis(ms - 1))
                expected.back().to = atMillis(ms);
            else
                expected.push_back(millis(ms, ms));
        }
        EXPECT_EQ(wanted.subtract(covers), expected) << "round " << round;
    }
}

TEST(ExtractionRangeTest, UniteMergesOverlapsAndTouchingRanges)
{
    EXPECT_EQ(ExtractionRange::unite({range("2024-05-01T09:00:00Z", "2024-05-01T10:00:00Z"),
                                      range("2024-05-01T08:00:00Z", "2024-05-01T08:59:59.999Z")}),
              std::vector<ExtractionRange>{range("2024-05-01T08:00:00Z", "2024-05-01T10:00:00Z")});
    EXPECT_EQ(ExtractionRange::unite({millis(0, 10), millis(12, 20)}),
              (std::vector<ExtractionRange>{millis(0, 10), millis(12, 20)}));
    EXPECT_EQ(ExtractionRange::unite({millis(0, 50), millis(10, 20), millis(30, 5)}),
              std::vector<ExtractionRange>{millis(0, 50)});
    EXPECT_TRUE(ExtractionRange::unite({}).empty());
}

TEST(ExtractionRangeTest, EndsAndTextForm)
{
    EXPECT_FALSE(millis(5, 5).isEmpty());
    EXPECT_TRUE(millis(5, 4).isEmpty());
    EXPECT_EQ(range("2024-05-01T09:00:00.000250Z", "2024-05-01T10:00:00Z").toString(),
              QStringLiteral("ExtractionRange(2024-05-01T09:00:00.000250Z..2024-05-01T10:00:00.000Z)"));
    EXPECT_EQ((ExtractionSkip{kRoom, ExtractionSkipReason::covered}).toString(),
              QStringLiteral("ExtractionSkip(!room, covered)"));
    extraction::ExtractionPlan plan;
    plan.skips.push_back({kRoom, ExtractionSkipReason::leased});
    EXPECT_EQ(plan.toString(), QStringLiteral("ExtractionPlan(0 windows, 1 skipped)"));
}

TEST(ExtractionRangeTest, UncoveredHonoursReprocessLateArrivalsAndTheResumedRunsFailures)
{
    auto done = segment(kRoom, 100, 200);
    done.uid = QStringLiteral("done");
    auto failed = segment(kRoom, 300, 400, ExtractionCoverageStatus::failed);
    failed.uid = QStringLiteral("failed");
    const std::vector<ExtractionCoverage> segments = {ExtractionCoverage(done), ExtractionCoverage(failed)};
    const auto wanted = millis(0, 500);
    EXPECT_EQ(ExtractionScopeResolver::uncovered({}, {}, false, wanted, segments),
              (std::vector<ExtractionRange>{millis(0, 99), millis(201, 500)}));
    EXPECT_EQ(ExtractionScopeResolver::uncovered({}, {}, true, wanted, segments), std::vector<ExtractionRange>{wanted});
    EXPECT_EQ(ExtractionScopeResolver::uncovered({}, {QStringLiteral("done")}, false, wanted, segments),
              std::vector<ExtractionRange>{wanted});
    EXPECT_EQ(ExtractionScopeResolver::uncovered({QStringLiteral("failed")}, {}, false, wanted, segments),
              (std::vector<ExtractionRange>{millis(0, 99), millis(201, 299), millis(401, 500)}));
}

TEST(ExtractionRangeTest, BeforeTheFirstFailedChunkKeepsWholeRangesThatBeginEarlier)
{
    const auto at = [](const char* time) { return iso(std::string("2024-05-01T") + time + "Z"); };
    auto make = segment(kRoom, 0, 0, ExtractionCoverageStatus::failed);
    make.fromTs = at("14:00:00");
    make.toTs = at("15:00:00");
    auto later = make;
    later.fromTs = at("16:00:00");
    const std::vector<ExtractionRange> ranges = {{at("12:00:00"), at("14:30:00")},
                                                 {at("14:00:00"), at("14:10:00")},
                                                 {at("17:00:00"), at("18:00:00")}};
    EXPECT_EQ(ExtractionScopeResolver::beforeFirstFailedChunk(ranges, {ExtractionCoverage(later), ExtractionCoverage(make)}),
              std::vector<ExtractionRange>{ranges[0]});
    EXPECT_EQ(ExtractionScopeResolver::beforeFirstFailedChunk(ranges, {}), ranges);
}

TEST(ExtractionRangeTest, CollectionsNeedingAreThoseWithAnUncoveredRangeThatMeets)
{
    const std::vector<collection::Collection> all = {collectionOf(QStringLiteral("c1")), collectionOf(QStringLiteral("c2")),
                                                      collectionOf(QStringLiteral("c3"))};
    const std::map<QString, std::vector<ExtractionRange>> uncovered = {
        {QStringLiteral("c2"), {millis(0, 10)}}, {QStringLiteral("c1"), {millis(10, 20), millis(40, 50)}}};
    const auto needing = ExtractionScopeResolver::collectionsNeeding(millis(10, 30), uncovered, all);
    ASSERT_EQ(needing.size(), 2u);
    EXPECT_EQ(needing[0].uid(), QStringLiteral("c1"));
    EXPECT_EQ(needing[1].uid(), QStringLiteral("c2"));
    EXPECT_TRUE(ExtractionScopeResolver::collectionsNeeding(millis(21, 39), uncovered, all).empty());
}

//! Coverage and chat messages in one app.sqlite.
class ScopeResolverTest : public ChatCoverageStoreTest
{
protected:

    //! A message of \a room at \a ms, stored in the second \a receivedSeconds.
    void chatMessage(const QString& id, std::int64_t ms, const char* type = "text", const QString& content = QStringLiteral("hi"),
                     std::int64_t receivedSeconds = kReadAt - 1000, const QString& room = kRoom,
                     const char* mediaInfo = nullptr)
    {
        query("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status, "
              "received_ts, media_info) VALUES (?, ?, '@ann:x.org', ?, ?, ?, 'sent', ?, ?)",
              {Value(id), Value(room), Value(content), Value(type), Value(ms), Value(receivedSeconds),
               mediaInfo ? Value(mediaInfo) : Value()});
    }
    //! Ten texts at 1,000 .. 10,000 ms.
    void tenMessages(const QString& room = kRoom)
    {
        for (int i = 1; i <= 10; ++i)
            chatMessage(room + QStringLiteral("-%1").arg(i), i * 1000, "text", QStringLiteral("hi"), kReadAt - 1000, room);
    }
    void done(std::int64_t from, std::int64_t to, const QString& collection = QStringLiteral("c1"),
              const QString& room = kRoom)
    {
        auto make = segment(room, from, to, ExtractionCoverageStatus::done, kReadAt);
        make.collection = collection;
        store(std::move(make));
    }

    ExtractionScopeResolver::RoomRequest request(std::vector<QString> collections = {QStringLiteral("c1")})
    {
        ExtractionScopeResolver::RoomRequest r;
        for (const auto& uid : collections)
            r.collections.push_back(collectionOf(uid));
        r.organisation = QStringLiteral("org-1");
        r.range = millis(0, 10000);
        r.roomId = kRoom;
        r.isGroup = true;
        return r;
    }
    Resolution resolve(ExtractionScopeResolver::RoomRequest r)
    {
        return await(ExtractionScopeResolver::resolveRoom(coverage(), *m_events, std::move(r)));
    }
    extraction::ExtractionScopeStores stores()
    {
        return {[this] { return Future<extraction::ExtractionCoverageDataAccess*>::ready(&coverage()); },
                [this] { return Future<chat::ChatEventDataAccess*>::ready(m_events.get()); }};
    }
    int lateArrivalQueries()
    {
        int n = 0;
        for (const auto& s : takeStatements())
            n += s.sql.find("received_ts * 1000") != std::string::npos ? 1 : 0;
        return n;
    }
};

std::vector<std::int64_t> countsOf(const std::vector<ExtractionWindow>& windows)
{
    std::vector<std::int64_t> counts;
    for (const auto& w : windows)
        counts.push_back(w.messageCount());
    return counts;
}

std::vector<QString> collectionsOf(const ExtractionWindow& window)
{
    std::vector<QString> uids;
    for (const auto& c : window.collections())
        uids.push_back(c.uid());
    return uids;
}

TEST_F(ScopeResolverTest, APlannedRangeIsEstimatedFromItsSize)
{
    for (int i = 0; i < 5; ++i)
        chatMessage(QStringLiteral("$t%1").arg(i), 1000 + i, "text", QStringLiteral("0123456789"));
    chatMessage(QStringLiteral("$i1"), 2000, "image", QString());
    chatMessage(QStringLiteral("$i2"), 2001, "image", QString());
    chatMessage(QStringLiteral("$p"), 3000, "file", QString(), kReadAt - 1000, kRoom, R"({"mimetype":"application/pdf"})");
    chatMessage(QStringLiteral("$a"), 4000, "text", QString());
    chatMessage(QStringLiteral("$b"), 5000, "text", QString());
    chatMessage(QStringLiteral("$n"), 6000, "notice", QStringLiteral("a notice is left out"));
    auto planned = request();
    planned.planOnly = true;
    Resolution all = resolve(planned);
    ASSERT_EQ(all.windows.size(), 1u);
    const ExtractionWindow& w = all.windows[0];
    EXPECT_TRUE(w.needsReading());
    EXPECT_EQ(w.messageCount(), 10);
    EXPECT_EQ(w.estimate(), std::optional<std::int64_t>(9250));
    EXPECT_EQ(w.from(), atMillis(0));
    EXPECT_EQ(w.to(), atMillis(10000));
    EXPECT_FALSE(w.fromEventId().has_value());
    EXPECT_TRUE(w.isGroup());
    planned.media.image = false;
    EXPECT_EQ(resolve(planned).windows.at(0).estimate(), std::optional<std::int64_t>(7250));
}

TEST_F(ScopeResolverTest, ALateArrivalReopensTheWholeDoneSegment)
{
    tenMessages();
    done(1000, 5000);
    takeStatements();
    Resolution before = resolve(request());
    EXPECT_FALSE(before.skip);
    ASSERT_EQ(countsOf(before.windows), std::vector<std::int64_t>{5});
    EXPECT_EQ(before.windows[0].fromEventId(), kRoom + QStringLiteral("-6"));
    EXPECT_EQ(lateArrivalQueries(), 1);

    // Stored in the very second the segment was read: it may have come in after that instant.
    chatMessage(QStringLiteral("$late"), 3500, "text", QStringLiteral("late"), kReadAt);
    Resolution after = resolve(request());
    ASSERT_EQ(countsOf(after.windows), std::vector<std::int64_t>{11});
    EXPECT_EQ(after.windows[0].fromEventId(), kRoom + QStringLiteral("-1"));
    EXPECT_EQ(after.windows[0].toEventId(), kRoom + QStringLiteral("-10"));
}

TEST_F(ScopeResolverTest, OnlyTheSegmentAMessageArrivedLateInIsReadAgain)
{
    tenMessages();
    done(1000, 3000);
    done(4000, 6000);
    done(7000, 10000);
    takeStatements();
    EXPECT_EQ(resolve(request()).skip, (ExtractionSkip{kRoom, ExtractionSkipReason::empty}));
    EXPECT_EQ(lateArrivalQueries(), 1) << "one question for the three segments";

    chatMessage(QStringLiteral("$late"), 5500, "text", QStringLiteral("late"), kReadAt + 5);
    const Resolution r = resolve(request());
    EXPECT_EQ(lateArrivalQueries(), 2) << "a look over the three segments' span, then one question for them";
    ASSERT_EQ(countsOf(r.windows), std::vector<std::int64_t>{4});
    EXPECT_EQ(r.windows[0].fromEventId(), kRoom + QStringLiteral("-4"));
    EXPECT_EQ(r.windows[0].toEventId(), kRoom + QStringLiteral("-6"));
}

// A segment another sync removed or changed after the room's done segments were read, while
// the late arrivals are looked for: its stretch is read again, not taken as still covered.
TEST_F(ScopeResolverTest, ASegmentRemovedOrChangedWhileTheRoomIsResolvedIsReadAgain)
{
    for (const char* change : {"DELETE FROM extraction_coverage WHERE from_ts = 1000",
                               "UPDATE extraction_coverage SET to_ts = 2000 WHERE from_ts = 1000"}) {
        SCOPED_TRACE(change);
        query("DELETE FROM extraction_coverage");
        query("DELETE FROM chat_events");
        tenMessages();
        done(1000, 3000);
        done(4000, 6000);
        // Late for the second segment, so that the look finds a message and the ends follow.
        chatMessage(QStringLiteral("$late"), 5500, "text", QStringLiteral("late"), kReadAt + 5);
        auto& connection = m_database->database().connection();
        bool changed = false;
        connection.setStatementObserver([&](const database::Statement& statement) {
            if (!changed && statement.sql.find("LIMIT 1") != std::string::npos
                && statement.sql.find("received_ts * 1000") != std::string::npos) {
                changed = true;
                (void)connection.execute(change);
            }
        });
        const Resolution r = resolve(request());
        connection.setStatementObserver(nullptr);
        EXPECT_TRUE(changed);
        ASSERT_EQ(countsOf(r.windows), std::vector<std::int64_t>{11});
        EXPECT_EQ(r.windows[0].fromEventId(), kRoom + QStringLiteral("-1"));
    }
}

// Orders that came in the very second their segment was committed, as when a cycle reads
// them at once: the segment read them, so they do not reopen it. A message stored after them
// in that second still does, and so does one stored in a later second.
TEST_F(ScopeResolverTest, ASegmentsOwnMessagesStoredInTheSecondItWasReadAreNotLateArrivals)
{
    // The segment's ids are "$e<from>" and "$e<to>"; "$mid" came between them.
    chatMessage(QStringLiteral("$e1000"), 1000, "text", QStringLiteral("first order"), kReadAt);
    chatMessage(QStringLiteral("$mid"), 1500, "text", QStringLiteral("between"), kReadAt);
    chatMessage(QStringLiteral("$e2000"), 2000, "text", QStringLiteral("second order"), kReadAt);
    chatMessage(QStringLiteral("$next"), 3000, "text", QStringLiteral("after the segment"), kReadAt + 1);
    done(1000, 2000);
    const Resolution read = resolve(request());
    ASSERT_EQ(countsOf(read.windows), std::vector<std::int64_t>{1});
    EXPECT_EQ(read.windows[0].fromEventId(), QStringLiteral("$next"));

    struct Case
    {
        const char* name;
        std::int64_t receivedSeconds;
    };
    for (const Case c : {Case{"$late-same-second", kReadAt}, Case{"$late-next-second", kReadAt + 1}}) {
        SCOPED_TRACE(c.name);
        chatMessage(QString::fromLatin1(c.name), 1200, "text", QStringLiteral("late"), c.receivedSeconds);
        const Resolution reopened = resolve(request());
        ASSERT_EQ(countsOf(reopened.windows), std::vector<std::int64_t>{5});
        EXPECT_EQ(reopened.windows[0].fromEventId(), QStringLiteral("$e1000"));
        query("DELETE FROM chat_events WHERE id = ?", {Value(QString::fromLatin1(c.name))});
    }
}

TEST_F(ScopeResolverTest, ReprocessReadsTheWholeRangeAgain)
{
    tenMessages();
    done(0, 10000);
    auto again = request();
    again.reprocess = true;
    takeStatements();
    EXPECT_EQ(countsOf(resolve(again).windows), std::vector<std::int64_t>{10});
    EXPECT_EQ(lateArrivalQueries(), 0);
}

TEST_F(ScopeResolverTest, ARoomIsSkippedCoveredOrEmpty)
{
    tenMessages();
    done(0, 10000);
    EXPECT_EQ(resolve(request()).skip, (ExtractionSkip{kRoom, ExtractionSkipReason::covered}));

    const QString quiet = QStringLiteral("!quiet");
    chatMessage(QStringLiteral("$n1"), 1000, "notice", QStringLiteral("n"), kReadAt, quiet);
    chatMessage(QStringLiteral("$n2"), 2000, "actionNotice", QStringLiteral("n"), kReadAt, quiet);
    auto notices = request();
    notices.roomId = quiet;
    EXPECT_EQ(resolve(notices).skip, (ExtractionSkip{quiet, ExtractionSkipReason::empty}));
    notices.planOnly = true;
    const Resolution planned = resolve(notices);
    EXPECT_EQ(planned.skip, (ExtractionSkip{quiet, ExtractionSkipReason::empty}));
    EXPECT_TRUE(planned.windows.empty());
}

TEST_F(ScopeResolverTest, StartsClipOrLeaveOutACollection)
{
    tenMessages();
    auto late = request({QStringLiteral("c1"), QStringLiteral("c2")});
    late.startsGiven = true;
    late.starts = std::map<QString, utils::Instant>{{QStringLiteral("c1"), atMillis(20000)},
                                                    {QStringLiteral("c2"), atMillis(5500)}};
    Resolution clipped = resolve(late);
    ASSERT_EQ(countsOf(clipped.windows), std::vector<std::int64_t>{5});
    EXPECT_EQ(collectionsOf(clipped.windows[0]), std::vector<QString>{QStringLiteral("c2")});

    auto allLate = request({QStringLiteral("c1")});
    allLate.startsGiven = true;
    allLate.starts = std::map<QString, utils::Instant>{{QStringLiteral("c1"), atMillis(10001)}};
    EXPECT_EQ(resolve(allLate).skip, (ExtractionSkip{kRoom, ExtractionSkipReason::empty}));
    // Without the starts-given flag nothing is recorded and nothing is uncovered: covered.
    allLate.startsGiven = false;
    EXPECT_EQ(resolve(allLate).skip, (ExtractionSkip{kRoom, ExtractionSkipReason::covered}));
}

TEST_F(ScopeResolverTest, AWindowIsReadOnlyForTheCollectionsThatStillNeedIt)
{
    tenMessages();
    done(3001, 10000, QStringLiteral("c1"));
    done(0, 6999, QStringLiteral("c2"));
    Resolution r = resolve(request({QStringLiteral("c1"), QStringLiteral("c2")}));
    ASSERT_EQ(countsOf(r.windows), (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(collectionsOf(r.windows[0]), std::vector<QString>{QStringLiteral("c1")});
    EXPECT_EQ(collectionsOf(r.windows[1]), std::vector<QString>{QStringLiteral("c2")});
}

// The collections' segments are asked about together; a message that came in after
// one collection read the stretch and before the other did reopens it for the first only.
TEST_F(ScopeResolverTest, EachCollectionsSegmentsAreJudgedByTheirOwnReadingTime)
{
    tenMessages();
    done(0, 3999, QStringLiteral("c1"));
    auto later = segment(kRoom, 0, 3999, ExtractionCoverageStatus::done, kReadAt + 100);
    later.collection = QStringLiteral("c2");
    store(std::move(later));
    done(4000, 10000, QStringLiteral("c1"));
    done(4000, 10000, QStringLiteral("c2"));
    chatMessage(QStringLiteral("$between"), 2500, "text", QStringLiteral("late"), kReadAt + 50);
    takeStatements();
    Resolution r = resolve(request({QStringLiteral("c1"), QStringLiteral("c2")}));
    EXPECT_EQ(lateArrivalQueries(), 2) << "a look over the span, then one question for both collections";
    ASSERT_EQ(countsOf(r.windows), (std::vector<std::int64_t>{4}));
    EXPECT_EQ(collectionsOf(r.windows[0]), std::vector<QString>{QStringLiteral("c1")});
}

TEST_F(ScopeResolverTest, AResumedRunsFailedSegmentCountsAsCoveredAndEndsThePlan)
{
    tenMessages();
    done(1000, 3000);
    seedRun(QStringLiteral("run-1"));
    auto failed = segment(kRoom, 6000, 8000, ExtractionCoverageStatus::failed, kReadAt);
    failed.run = QStringLiteral("run-1");
    store(std::move(failed));
    auto resumed = request();
    resumed.resumeRun = QStringLiteral("run-1");
    Resolution r = resolve(resumed);
    ASSERT_EQ(countsOf(r.windows), std::vector<std::int64_t>{2});
    EXPECT_EQ(r.windows[0].fromEventId(), kRoom + QStringLiteral("-4"));
    // A plain plan reads the failed stretch and what follows it.
    EXPECT_EQ(countsOf(resolve(request()).windows), std::vector<std::int64_t>{7});
}

TEST_F(ScopeResolverTest, AChunkIsResolvedAgainIntoLoadedWindowsCutToTheBudget)
{
    tenMessages();
    const QString big = QStringLiteral("!big");
    for (int i = 0; i < 5; ++i)
        chatMessage(QStringLiteral("$big%1").arg(i), 1000 * (i + 1), "text", QString(15000, QLatin1Char('b')),
                    kReadAt - 1000, big);
    done(1000, 4000, QStringLiteral("c1"));
    const auto planned = [](const QString& room, std::int64_t from, std::int64_t to, const char* collection,
                            std::int64_t count = 3) {
        return ExtractionWindow::planned({.roomId = room,
                                          .collections = {collectionOf(QString::fromLatin1(collection))},
                                          .isGroup = room == kRoom,
                                          .messageCount = count,
                                          .from = atMillis(from),
                                          .to = atMillis(to),
                                          .estimate = 360});
    };
    const ExtractionChunk chunk({planned(kRoom, 1000, 3000, "c1"), planned(big, 1000, 5000, "c2"),
                                 ExtractionWindow(std::nullopt, {}, {message({.id = QStringLiteral("$loose")})}),
                                 planned(kRoom, 8000, 10000, "c2"), planned(QStringLiteral("!none"), 0, 10, "c1", 0)});
    takeStatements();
    const extraction::ExtractionPlan plan =
        await(ExtractionScopeResolver::resolveChunk(stores(), chunk, QStringLiteral("org-1"), false, std::nullopt));
    // !room spans 1,000 .. 10,000 for c1 and c2: c1 has read up to 4,000, c2 nothing.
    ASSERT_EQ(countsOf(plan.windows), (std::vector<std::int64_t>{10, 2, 2, 1}));
    EXPECT_EQ(collectionsOf(plan.windows[0]), (std::vector<QString>{QStringLiteral("c1"), QStringLiteral("c2")}));
    EXPECT_TRUE(plan.windows[0].isGroup());
    EXPECT_EQ(plan.windows[1].roomId(), big);
    EXPECT_FALSE(plan.windows[1].isGroup());
    EXPECT_TRUE(plan.skips.empty());
    EXPECT_EQ(plan.toString(), QStringLiteral("ExtractionPlan(4 windows, 0 skipped)"));

    // Starts given for the chunk: a room missing from them reads from its range; one whose
    // every collection starts after it is skipped as empty.
    extraction::StartsByRoom starts{{big, {{QStringLiteral("c2"), atMillis(6000)}}}};
    const extraction::ExtractionPlan started =
        await(ExtractionScopeResolver::resolveChunk(stores(), chunk, QStringLiteral("org-1"), false, starts));
    ASSERT_EQ(countsOf(started.windows), std::vector<std::int64_t>{10});
    EXPECT_EQ(started.skips, std::vector<ExtractionSkip>{(ExtractionSkip{big, ExtractionSkipReason::empty})});
}

// Between read segments lie stretches that mostly hold no message: they are measured in one
// question, and only those that hold messages are read.
TEST_F(ScopeResolverTest, OnlyUncoveredStretchesHoldingMessagesAreRead)
{
    tenMessages();
    for (const std::int64_t at : {1000, 2000, 3000, 5000, 6000, 8000, 9000, 10000})
        done(at, at);
    takeStatements();
    Resolution r = resolve(request());
    ASSERT_EQ(countsOf(r.windows), (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(r.windows[0].from(), atMillis(4000));
    EXPECT_EQ(r.windows[1].from(), atMillis(7000));
    int reads = 0;
    int measures = 0;
    for (const auto& s : takeStatements()) {
        reads += s.sql.find("ORDER BY server_ts ASC") != std::string::npos ? 1 : 0;
        measures += s.sql.find("SUM(LENGTH") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(measures, 1) << "the eight uncovered stretches are measured together";
    EXPECT_EQ(reads, 2) << "only the two that hold a message are read";
}

TEST_F(ScopeResolverTest, AWindowWithMessagesButNoSpanFailsTheResolution)
{
    tenMessages();
    const ExtractionChunk broken({ExtractionWindow::planned({.roomId = kRoom,
                                                             .collections = {collectionOf(QStringLiteral("c1"))},
                                                             .messageCount = 4,
                                                             .to = atMillis(10000),
                                                             .estimate = 480})});
    EXPECT_THROW(await(ExtractionScopeResolver::resolveChunk(stores(), broken, QStringLiteral("org-1"), false, std::nullopt)),
                 StateError);
    // Without messages the same window is simply left out.
    const ExtractionChunk nothing({ExtractionWindow::planned({.roomId = kRoom, .messageCount = 0})});
    const extraction::ExtractionPlan plan =
        await(ExtractionScopeResolver::resolveChunk(stores(), nothing, QStringLiteral("org-1"), false, std::nullopt));
    EXPECT_TRUE(plan.windows.empty());
    EXPECT_TRUE(plan.skips.empty());
}

TEST_F(ScopeResolverTest, AFailingQueryFailsTheResolution)
{
    tenMessages();
    query("ALTER TABLE chat_events RENAME TO chat_events_gone");
    const ExtractionChunk chunk({ExtractionWindow::planned({.roomId = kRoom,
                                                            .collections = {collectionOf(QStringLiteral("c1"))},
                                                            .messageCount = 10,
                                                            .from = atMillis(0),
                                                            .to = atMillis(10000),
                                                            .estimate = 1200})});
    EXPECT_THROW(await(ExtractionScopeResolver::resolveChunk(stores(), chunk, QStringLiteral("org-1"), false, std::nullopt)),
                 std::exception);
}

TEST_F(ScopeResolverTest, TheChatPortStartsTheServiceThenTheLocalStoreThenGivesTheMessages)
{
    std::vector<std::string> steps;
    Completer<void> started;
    const auto port = extraction::ExtractionScopeStores::chatEvents(
        [&] {
            steps.push_back("service");
            return started.future();
        },
        [&] {
            steps.push_back("local");
            return Future<void>::ready();
        },
        [&]() -> chat::ChatEventDataAccess& {
            steps.push_back("events");
            return *m_events;
        });
    Future<chat::ChatEventDataAccess*> asked = port();
    settle();
    EXPECT_EQ(steps, std::vector<std::string>{"service"});
    started.complete();
    EXPECT_EQ(await(asked), m_events.get());
    EXPECT_EQ(steps, (std::vector<std::string>{"service", "local", "events"}));

    const auto failing = extraction::ExtractionScopeStores::chatEvents(
        [] { return Future<void>::failed(std::make_exception_ptr(StateError("the chat store did not open"))); },
        [] { return Future<void>::ready(); }, [this]() -> chat::ChatEventDataAccess& { return *m_events; });
    EXPECT_THROW(await(failing()), StateError);
}

} // namespace scope_resolver_test
} // namespace pellum::test
