// The pull seen working against the backend stand-in: a second device fills a
// collection, this device pulls it with an unpushed edit of its own, restarts, and a
// pull killed with SIGKILL leaves whole pages.

#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/database/Session.h"
#include "tests/services/collection/SyncFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>

namespace pellum::test {
namespace {

using namespace collection;
using nlohmann::json;

constexpr int kPulledRecords = 1200;

QString pulledUid(int n)
{
    return QStringLiteral("seen-%1").arg(n, 4, 10, QLatin1Char('0'));
}

//! The child's side: one pull over the store in PELLUM_PULL_CHILD_DIR, then it exits.
class CollectionPullChild : public CollectionSyncTest
{
};

TEST_F(CollectionPullChild, PullsOnce)
{
    if (!inChild())
        GTEST_SKIP() << "the puller of CollectionPullSeenTest; it runs only as that test's child process";
    await(sync().syncCollections());
    reloadCache();
    await(sync().pullRecords(false), std::chrono::seconds(120));
}

class CollectionPullSeenTest : public CollectionSyncTest
{
protected:
    //! Runs the child puller over \a dir; \a whileRunning decides when to kill it
    //! (returns true after killing).
    int runChild(const QString& dir, const std::function<bool(QProcess&)>& whileRunning = {})
    {
        return CollectionSyncTest::runChild(dir, "CollectionPullChild.PullsOnce", whileRunning);
    }

    //! What a killed child left: the number of record rows and the records cursor.
    std::pair<int, std::optional<SyncCursor>> leftBehind(const QString& dir)
    {
        auto session = database::Session::open((dir + "/app.sqlite").toStdString());
        EXPECT_EQ(session->selectValue("PRAGMA integrity_check").toText(), "ok");
        const int rows = int(session->selectValue("SELECT count(*) FROM collection_records").toInt());
        const database::Value stored = session->selectValue(
            "SELECT value FROM collection_datas WHERE key = ?", {database::Value(QString::fromStdString(
                                                                     CollectionRepository::recordsCursorKey(m_org)))});
        std::optional<SyncCursor> cursor;
        if (!stored.isNull())
            cursor = SyncCursor::fromJson(Json::parse(stored.toText(), nullptr, false));
        return {rows, cursor};
    }

    void fillRemotely()
    {
        createRemotely(textCollection("seen"));
        for (int n = 0; n < kPulledRecords; ++n)
            pushRemotely(pulledUid(n), "seen", {{"seen-a", QStringLiteral("a%1").arg(n)}, {"seen-b", QStringLiteral("b%1").arg(n)}});
    }
};

TEST_F(CollectionPullSeenTest, ThisDevicePullsAnotherDevicesWorkKeepsItsOwnEditAndResumes)
{
    fillRemotely();
    ASSERT_TRUE(await(sync().syncCollections()));
    reloadCache();
    EXPECT_TRUE(await(sync().pullRecords(false), std::chrono::seconds(120)));
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records").toInt(), kPulledRecords);
    EXPECT_EQ(pageRequests().size(), 3u);
    EXPECT_EQ(localText(pulledUid(1199), "seen-b"), "b1199");

    // This device edits field A of record 7 and has not pushed it yet.
    await(repo().records().markDirty(pulledUid(7), QSet<QString>{"seen-a"}));
    query("UPDATE collection_records SET id = NULL WHERE uid = ?", {database::Value(pulledUid(7))});
    query("UPDATE collection_record_field_values SET string = 'mine' WHERE entity = ? AND field = 'seen-a'",
          {database::Value(pulledUid(7))});
    // The other device changes B of records 0..9 and deletes 20..24.
    for (int n = 0; n < 10; ++n)
        pushRemotely(pulledUid(n), "seen", {{"seen-b", QStringLiteral("changed %1").arg(n)}});
    for (int n = 20; n < 25; ++n)
        pushRemotely(pulledUid(n), "seen", {}, true);

    // A restart: a new repository over the same store resumes from the stored cursor.
    const SyncCursor stored = *await(sync().readCursor(CollectionRepository::recordsCursorKey(m_org)));
    restartRepository();
    const std::size_t before = pageRequests().size();
    EXPECT_TRUE(await(sync().pullRecords()));
    const std::vector<json> requests = pageRequests();
    // The look-back reads the last 120 s again (here: every page), never from the start.
    ASSERT_GT(requests.size(), before);
    EXPECT_EQ(requests[before]["p_after_ts"], stored.lookedBack().at.toStdString());
    EXPECT_EQ(localText(pulledUid(7), "seen-a"), "mine");
    EXPECT_EQ(localText(pulledUid(7), "seen-b"), "changed 7");
    EXPECT_EQ(localText(pulledUid(3), "seen-b"), "changed 3");
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records").toInt(), kPulledRecords - 5);
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = ?", {database::Value(pulledUid(22))}).toInt(), 0);
    EXPECT_TRUE(scalar("SELECT id FROM collection_records WHERE uid = ?", {database::Value(pulledUid(7))}).isNull());
}

TEST_F(CollectionPullSeenTest, APullKilledMidwayLeavesWholePagesAndTheNextOneCompletes)
{
    fillRemotely();
    std::map<QString, int> position;
    {
        const auto rows = json::parse(m_server->scalar("SELECT json_group_array(uid) FROM (SELECT uid FROM "
                                                       "collection_records ORDER BY modified_at, uid)")
                                          .value_or("[]"));
        for (std::size_t i = 0; i < rows.size(); ++i)
            position[QString::fromStdString(rows[i].get<std::string>())] = int(i) + 1;
    }
    // Each page is stored with its cursor or not at all: the rows present are exactly
    // those up to the cursor's row.
    const auto checkWhole = [&](const QString& dir) {
        const auto [rows, cursor] = leftBehind(dir);
        if (!cursor) {
            EXPECT_EQ(rows, 0);
            return 0;
        }
        EXPECT_TRUE(cursor->uid.has_value());
        EXPECT_EQ(rows, position[cursor->uid.value_or("")]) << cursor->toString().toStdString();
        EXPECT_EQ(rows % CollectionRepository::kRecordsPageSize == 0 || rows == kPulledRecords, true) << rows;
        return rows;
    };

    // Killed while its second page is held on the backend: page one is there with its
    // cursor, page two is not. The second page is asked for while the first is written, so
    // the kill waits for the first page's cursor.
    QTemporaryDir held;
    m_server->holdAnswers("v1_records_page");
    runChild(held.path(), [&](QProcess& child) {
        EXPECT_TRUE(spinUntil([&] { return m_server->heldAnswers("v1_records_page") == 1; }));
        m_server->releaseAnswers("v1_records_page");
        m_server->holdAnswers("v1_records_page");
        EXPECT_TRUE(spinUntil([&] { return m_server->heldAnswers("v1_records_page") == 1; }));
        EXPECT_TRUE(spinUntil([&] { return leftBehind(held.path()).second.has_value(); }));
        child.kill();
        return true;
    });
    m_server->releaseAnswers("v1_records_page");
    EXPECT_EQ(checkWhole(held.path()), CollectionRepository::kRecordsPageSize);
    EXPECT_EQ(runChild(held.path()), 0);
    EXPECT_EQ(checkWhole(held.path()), kPulledRecords);

    // Killed at random moments while it writes.
    auto* random = QRandomGenerator::global();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QTemporaryDir dir;
        const std::size_t asked = m_server->requests("/rest/v1/rpc/v1_records_page").size();
        runChild(dir.path(), [&](QProcess& child) {
            EXPECT_TRUE(spinUntil([&] { return m_server->requests("/rest/v1/rpc/v1_records_page").size() > asked; }));
            QThread::msleep(random->bounded(400));
            child.kill();
            return true;
        });
        checkWhole(dir.path());
        EXPECT_EQ(runChild(dir.path()), 0);
        EXPECT_EQ(checkWhole(dir.path()), kPulledRecords);
    }
}

} // namespace
} // namespace pellum::test
