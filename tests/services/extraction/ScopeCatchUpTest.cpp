// What a launch reads (resolve) and the starts of catch-up requests, over coverage and
// chat messages in one app.sqlite.
#include "core/errors/Errors.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "services/extraction/scheduler/ExtractionAgentPlanner.h"
#include "tests/services/extraction/CoverageStoreFixture.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace scope_catch_up_test {

using database::Value;
using namespace extraction;

constexpr std::int64_t kDay = 86'400'000;
const QString kA = QStringLiteral("!a");
const QString kB = QStringLiteral("!b");

class ScopeCatchUpTest : public ChatCoverageStoreTest
{
protected:
    //! \a count texts in \a room, one a day from day \a firstDay.
    void messages(const QString& room, int count, int firstDay = 1)
    {
        for (int i = 0; i < count; ++i)
            query("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status, "
                  "received_ts) VALUES (?, ?, '@ann:x.org', 'hi', 'text', ?, 'sent', 1)",
                  {Value(room + QStringLiteral("-%1").arg(i)), Value(room), Value((firstDay + i) * kDay)});
    }
    void covered(const QString& room, std::int64_t from, std::int64_t to)
    {
        store(segment(room, from, to));
    }
    ExtractionScopeStores stores()
    {
        return {[this] { return Future<ExtractionCoverageDataAccess*>::ready(&coverage()); },
                [this] { return Future<chat::ChatEventDataAccess*>::ready(m_events.get()); }};
    }
    //! A store over prior starts that records what it is asked to save.
    ExtractionStartStore recording(StartsByCollection prior, bool saveFails = false)
    {
        ExtractionStartStore s;
        s.priorStarts = [prior] { return Future<StartsByCollection>::ready(prior); };
        s.save = [this, saveFails](StartsByCollection starts) {
            saved.push_back(starts);
            return saveFails ? Future<void>::failed(std::make_exception_ptr(BackendError("refused")))
                             : Future<void>::ready();
        };
        return s;
    }
    StartsByRoom catchUp(const QString& room, int n, StartsByCollection prior = {}, utils::Instant since = atMillis(0))
    {
        ExtractionScopeResolver::CatchUpRequests requests;
        requests[room][QStringLiteral("c1")] = ExtractionCatchUpRequest{n, since};
        return await(ExtractionScopeResolver::catchUpStarts(stores(), requests, QStringLiteral("org-1"), recording(prior)));
    }
    int nthNewestQueries()
    {
        int n = 0;
        for (const auto& s : takeStatements())
            n += s.sql.find("ROW_NUMBER") != std::string::npos || s.sql.find("OFFSET") != std::string::npos ? 1 : 0;
        return n;
    }

    std::vector<StartsByCollection> saved;
};

TEST_F(ScopeCatchUpTest, ACatchUpStartsAtTheNthNewestMessageButNeverLaterThanThePriorStart)
{
    struct Case
    {
        const char* name;
        int messages;
        std::optional<std::int64_t> priorDay;
        std::int64_t expectedDay;
    };
    // Messages on days 1 .. 100: the 50th newest is day 51.
    messages(kA, 100);
    for (const Case& c : {Case{"no prior start", 50, std::nullopt, 51}, Case{"prior start earlier", 50, 10, 10},
                         Case{"prior start later", 50, 70, 51}, Case{"more than the room holds", 500, std::nullopt, 1}}) {
        StartsByCollection prior;
        if (c.priorDay)
            prior[QStringLiteral("c1")][kA] = atMillis(*c.priorDay * kDay);
        const StartsByRoom starts = catchUp(kA, c.messages, prior);
        EXPECT_EQ(starts.at(kA).at(QStringLiteral("c1")), atMillis(c.expectedDay * kDay)) << c.name;
    }
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved.back().at(QStringLiteral("c1")).at(kA), atMillis(kDay));
}

TEST_F(ScopeCatchUpTest, ACoveredRoomWithoutAPriorStartStartsWhereCoverageBegins)
{
    messages(kA, 100);
    covered(kA, 60 * kDay, 100 * kDay);
    takeStatements();
    const StartsByRoom starts = catchUp(kA, 50);
    EXPECT_EQ(starts.at(kA).at(QStringLiteral("c1")), atMillis(60 * kDay));
    EXPECT_EQ(nthNewestQueries(), 0);
}

TEST_F(ScopeCatchUpTest, ACatchUpOfNothingStartsAtThePriorStartCoverageOrTheWatchStart)
{
    messages(kA, 10);
    EXPECT_EQ(catchUp(kA, 0, {}, atMillis(5 * kDay)).at(kA).at(QStringLiteral("c1")), atMillis(5 * kDay));
    covered(kA, 3 * kDay, 4 * kDay);
    EXPECT_EQ(catchUp(kA, 0, {}, atMillis(5 * kDay)).at(kA).at(QStringLiteral("c1")), atMillis(3 * kDay));
    EXPECT_EQ(catchUp(kA, 0, {{QStringLiteral("c1"), {{kA, atMillis(kDay)}}}}).at(kA).at(QStringLiteral("c1")),
              atMillis(kDay));
}

TEST_F(ScopeCatchUpTest, AnEmptyRoomGetsNoStartAndAFailedSaveChangesNothing)
{
    ExtractionScopeResolver::CatchUpRequests requests;
    requests[kB][QStringLiteral("c1")] = ExtractionCatchUpRequest{10, atMillis(0)};
    EXPECT_TRUE(await(ExtractionScopeResolver::catchUpStarts(stores(), requests, QStringLiteral("org-1"), recording({})))
                    .empty());
    EXPECT_TRUE(saved.empty());

    messages(kA, 20);
    requests = {};
    requests[kA][QStringLiteral("c1")] = ExtractionCatchUpRequest{5, atMillis(0)};
    const StartsByRoom starts =
        await(ExtractionScopeResolver::catchUpStarts(stores(), requests, QStringLiteral("org-1"), recording({}, true)));
    EXPECT_EQ(starts.at(kA).at(QStringLiteral("c1")), atMillis(16 * kDay));
    EXPECT_TRUE(await(ExtractionScopeResolver::catchUpStarts(stores(), {}, QStringLiteral("org-1"), recording({}))).empty());
}

TEST_F(ScopeCatchUpTest, TheAgentStoreSavesOnlyWhatChangesTheAgentAndTheNotKeptStoreNothing)
{
    ExtractionWatch::Make watchMake;
    watchMake.collection = QStringLiteral("c1");
    watchMake.rule = ExtractionWatchRule::all;
    watchMake.priorStarts = {{kA, atMillis(10 * kDay)}};
    ExtractionAgent::Make agentMake;
    agentMake.enabled = true;
    agentMake.collections = {ExtractionWatch(std::move(watchMake))};
    std::optional<ExtractionAgent> agent =
        ExtractionAgent(QStringLiteral("org-1"), QStringLiteral("me"), std::move(agentMake), [] { return utils::Instant{}; });
    int saves = 0;
    auto saveAgent = [&](ExtractionAgent a) {
        ++saves;
        agent = a;
        return Future<ExtractionAgent>::ready(a);
    };
    messages(kA, 100);
    ExtractionScopeResolver::CatchUpRequests requests;
    requests[kA][QStringLiteral("c1")] = ExtractionCatchUpRequest{50, atMillis(0)};
    const auto notKept = await(ExtractionScopeResolver::catchUpStarts(
        stores(), requests, QStringLiteral("org-1"), ExtractionStartStore::notKept([&] { return agent; })));
    EXPECT_EQ(notKept.at(kA).at(QStringLiteral("c1")), atMillis(10 * kDay));
    EXPECT_EQ(saves, 0);

    const auto store = ExtractionStartStore::agentStore([&] { return agent; }, saveAgent);
    const auto kept = await(ExtractionScopeResolver::catchUpStarts(stores(), requests, QStringLiteral("org-1"), store));
    EXPECT_EQ(kept, notKept);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(agent->watchFor(QStringLiteral("c1"))->roomStarts().at(kA), atMillis(10 * kDay));
    EXPECT_TRUE(agent->watchFor(QStringLiteral("c1"))->priorStarts().empty());
    Future<void> again = store.save({{QStringLiteral("c1"), {{kA, atMillis(10 * kDay)}}}});
    await(again);
    EXPECT_EQ(saves, 1);

    // The next cycle plans the room from the start it kept, with no catch-up.
    const auto next = ExtractionAgentPlanner::targets({kA}, *agent, {collectionOf(QStringLiteral("c1"))}, {kA}, {});
    EXPECT_TRUE(next.catchUp.empty());
    EXPECT_EQ(next.startsByRoom.at(kA).at(QStringLiteral("c1")), atMillis(10 * kDay));
}

TEST_F(ScopeCatchUpTest, PriorStartsThatCannotBeReadCountAsNone)
{
    LogCapture log;
    messages(kA, 100);
    ExtractionStartStore failing = recording({});
    failing.priorStarts = [] {
        return Future<StartsByCollection>::failed(std::make_exception_ptr(BackendError("the settings are locked")));
    };
    ExtractionScopeResolver::CatchUpRequests requests;
    requests[kA][QStringLiteral("c1")] = ExtractionCatchUpRequest{50, atMillis(0)};
    const StartsByRoom starts =
        await(ExtractionScopeResolver::catchUpStarts(stores(), requests, QStringLiteral("org-1"), failing));
    EXPECT_EQ(starts.at(kA).at(QStringLiteral("c1")), atMillis(51 * kDay));
    EXPECT_GE(log.countIn(QStringLiteral("services.extraction.runner"),
                          QStringLiteral("reading the starts a raised catch-up keeps failed")),
              1);
    ASSERT_EQ(saved.size(), 1u);
}

TEST_F(ScopeCatchUpTest, ResolveSkipsLeasedAndEmptyRoomsAndPlansTheRest)
{
    messages(kA, 10);
    messages(QStringLiteral("!late"), 3, 50);
    ExtractionScopeResolver::Request request;
    request.collections = {collectionOf(QStringLiteral("c1"))};
    request.organisation = QStringLiteral("org-1");
    request.roomIds = {QStringLiteral("!leased"), kA, kB, QStringLiteral("!late")};
    request.leasedByOthers = {QStringLiteral("!leased")};
    request.scope.boundary = atMillis(20 * kDay);
    request.directRooms = {kA};
    const ExtractionPlan plan = await(ExtractionScopeResolver::resolve(stores(), request));
    EXPECT_EQ(plan.skips, (std::vector<ExtractionSkip>{{QStringLiteral("!leased"), ExtractionSkipReason::leased},
                                                      {kB, ExtractionSkipReason::empty},
                                                      {QStringLiteral("!late"), ExtractionSkipReason::empty}}));
    ASSERT_EQ(plan.windows.size(), 1u);
    EXPECT_EQ(plan.windows[0].roomId(), kA);
    EXPECT_EQ(plan.windows[0].messageCount(), 10);
    EXPECT_TRUE(plan.windows[0].needsReading());
    EXPECT_FALSE(plan.windows[0].isGroup());

    // Starts clip the span: from day 6 on, five messages are left.
    request.starts = StartsByRoom{{kA, {{QStringLiteral("c1"), atMillis(6 * kDay)}}}};
    EXPECT_EQ(ExtractionScopeResolver::earliestStart(*request.starts), atMillis(6 * kDay));
    const ExtractionPlan clipped = await(ExtractionScopeResolver::resolve(stores(), request));
    ASSERT_EQ(clipped.windows.size(), 1u);
    EXPECT_EQ(clipped.windows[0].messageCount(), 5);
}

TEST_F(ScopeCatchUpTest, ARoomListedWithoutCollectionsIsReadForAllOfTheLaunch)
{
    messages(kA, 4);
    messages(kB, 4);
    ExtractionScopeResolver::Request request;
    request.collections = {collectionOf(QStringLiteral("c1")), collectionOf(QStringLiteral("c2"))};
    request.collectionsByRoom = {{kA, {}}, {kB, {collectionOf(QStringLiteral("c2"))}}};
    request.organisation = QStringLiteral("org-1");
    request.roomIds = {kA, kB};
    const ExtractionPlan plan = await(ExtractionScopeResolver::resolve(stores(), request));
    ASSERT_EQ(plan.windows.size(), 2u);
    std::vector<QString> first;
    for (const auto& c : plan.windows[0].collections())
        first.push_back(c.uid());
    EXPECT_EQ(first, (std::vector<QString>{QStringLiteral("c1"), QStringLiteral("c2")}));
    ASSERT_EQ(plan.windows[1].collections().size(), 1u);
    EXPECT_EQ(plan.windows[1].collections()[0].uid(), QStringLiteral("c2"));
    // Every room not named a direct chat counts as a group.
    EXPECT_TRUE(plan.windows[0].isGroup());
}

} // namespace scope_catch_up_test
} // namespace pellum::test
