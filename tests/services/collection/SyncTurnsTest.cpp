// The synchronisation turns against the backend stand-in: the order of one turn, a pull
// failure that still lets the push of its turn run, no workspace, and the flush before a
// workspace is left.

#include "core/errors/Errors.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "tests/services/collection/PushFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QUrl>

#include <algorithm>

namespace pellum::test {
namespace {

using namespace collection;
using nlohmann::json;

class SyncTurnsTest : public RecordPushTest
{
protected:
    //! A draft pushed from the other device and pulled here.
    void draftAndPull(const QString& uid)
    {
        draftRemotely(uid);
        await(sync().pullRecords(false));
    }
    //! Where the first request of \a path whose decoded query holds \a part stands in the log.
    std::size_t firstOf(const std::vector<backend::RecordedRequest>& log, const std::string& path, const std::string& part = {})
    {
        const auto at = std::find_if(log.begin(), log.end(), [&](const backend::RecordedRequest& r) {
            const std::string target = QUrl::fromPercentEncoding(QByteArray::fromStdString(r.target)).toStdString();
            return r.path == path && target.find(part) != std::string::npos;
        });
        return std::size_t(at - log.begin());
    }
    backend::Fault failing(const std::string& path)
    {
        backend::Fault fault;
        fault.pathPrefix = path;
        fault.status = 500;
        fault.remaining = 1;
        return fault;
    }
};

TEST_F(SyncTurnsTest, ATurnPullsCollectionsRecordsAndDeletionsThenSendsDecisionsThenPushes)
{
    draftAndPull("a1");
    draftAndPull("d1");
    await(sync().acceptRecords({"a1"}));
    // Declined before a restart: no time is known, so it goes at the first send.
    query("UPDATE collection_records SET pending_review = 'reject' WHERE uid = 'd1'");
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "one"}})));
    const std::size_t before = m_server->requests("/rest/v1/").size();
    EXPECT_TRUE(await(sync().sync()));
    std::vector<backend::RecordedRequest> log = m_server->requests("/rest/v1/");
    log.erase(log.begin(), log.begin() + std::ptrdiff_t(before));
    const std::vector<std::size_t> order = {
        firstOf(log, "/rest/v1/collections"),
        firstOf(log, "/rest/v1/sync_deletions", "public.collections"),
        firstOf(log, "/rest/v1/rpc/v1_records_page"),
        firstOf(log, "/rest/v1/sync_deletions", "public.collection_records"),
        firstOf(log, "/rest/v1/rpc/v1_records_reject"),
        firstOf(log, "/rest/v1/rpc/v1_records_accept"),
        firstOf(log, "/rest/v1/rpc/v1_records_push"),
    };
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_LT(order[i], log.size()) << "step " << i << " was sent";
    // The collections and their deletion events are asked for together.
    EXPECT_LT(std::max(order[0], order[1]), order[2]);
    EXPECT_TRUE(std::is_sorted(order.begin() + 2, order.end())) << testing::PrintToString(order);
    EXPECT_TRUE(column("r1", "id").has_value());
    EXPECT_FALSE(column("a1", "pending_review").has_value());
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = 'd1'").toInt(), 0);
    EXPECT_FALSE(await(sync().sync())) << "nothing left to change";
}

TEST_F(SyncTurnsTest, APullFailureReachesTheCallerWhileThePushOfItsTurnStillRuns)
{
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "one"}})));
    m_server->addFault(failing("/rest/v1/rpc/v1_records_page"));
    EXPECT_THROW(await(sync().sync()), BackendError);
    ASSERT_TRUE(spinUntil([&] { return !sync().syncTurnLock().isBusy(); }));
    EXPECT_EQ(pushRequests().size(), 1u);
    EXPECT_TRUE(column("r1", "id").has_value());

    // A failing collections step skips the records pull of its turn, not its push.
    await(sync().saveRecord(withTexts(stored("r1"), {{"p1-a", "two"}}), QSet<QString>{"p1-a"}));
    const std::size_t pages = pageRequests().size();
    m_server->addFault(failing("/rest/v1/collections"));
    EXPECT_THROW(await(sync().sync()), BackendError);
    ASSERT_TRUE(spinUntil([&] { return !sync().syncTurnLock().isBusy(); }));
    EXPECT_EQ(pageRequests().size(), pages);
    EXPECT_EQ(pushRequests().size(), 2u);
}

TEST_F(SyncTurnsTest, SavesAskingForSyncsWhileATurnRunsArePushedByOneMoreTurn)
{
    await(sync().saveRecord(newRecord("r0", {{"p1-a", "zero"}})));
    const std::size_t pages = pageRequests().size();
    // The first turn holds on its records page while the burst arrives.
    m_server->holdAnswers("v1_records_page");
    Future<bool> first = sync().sync();
    ASSERT_TRUE(spinUntil([&] { return m_server->heldAnswers("v1_records_page") == 1; }));
    std::vector<Future<bool>> burst;
    for (int i = 1; i <= 5; ++i) {
        const QString uid = QStringLiteral("r%1").arg(i);
        await(sync().saveRecord(newRecord(uid, {{"p1-a", uid}})));
        burst.push_back(sync().sync());
    }
    m_server->releaseAnswers("v1_records_page");
    EXPECT_TRUE(await(first));
    // The running turn's push already took the burst's rows (saved before it pushed); the
    // joined turn finds nothing left. Every ask is answered, none fails.
    for (Future<bool>& asked : burst)
        EXPECT_NO_THROW(await(asked));
    ASSERT_TRUE(spinUntil([&] { return !sync().syncTurnLock().isBusy(); }));
    EXPECT_EQ(pageRequests().size(), pages + 2) << "the running turn and the one the burst joined";
    for (int i = 0; i <= 5; ++i)
        EXPECT_TRUE(column(QStringLiteral("r%1").arg(i), "id").has_value()) << "r" << i << " reached the backend";

    // A sync asked for once that turn has started reads again.
    await(sync().saveRecord(newRecord("r6", {{"p1-a", "six"}})));
    EXPECT_TRUE(await(sync().sync()));
    EXPECT_EQ(pageRequests().size(), pages + 3);
    EXPECT_TRUE(column("r6", "id").has_value());
}

TEST_F(SyncTurnsTest, WithoutAWorkspaceATurnFailsAndItsPushOnlyLogs)
{
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "one"}})));
    m_org.clear();
    try {
        await(sync().sync());
        ADD_FAILURE() << "the turn should fail";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "No organisation is currently selected");
    }
    ASSERT_TRUE(spinUntil([&] { return !sync().syncTurnLock().isBusy(); }));
    EXPECT_TRUE(pushRequests().empty());
}

TEST_F(SyncTurnsTest, AFlushSendsTheWorkspacesDecisionsAndRecordsAndRaisesTheFirstFailure)
{
    draftAndPull("d1");
    await(sync().declineRecords({"d1"}));
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "one"}})));
    m_server->addFault(failing("/rest/v1/rpc/v1_records_reject"));
    EXPECT_THROW(await(sync().flushOrganisation(m_org)), BackendError);
    EXPECT_TRUE(column("r1", "id").has_value()) << "the records went all the same";
    EXPECT_EQ(column("d1", "pending_review"), "reject");
    await(sync().flushOrganisation(m_org));
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = 'd1'").toInt(), 0);
}

} // namespace
} // namespace pellum::test
