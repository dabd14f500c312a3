/*
 * Checks how chat_bridges rows are merged with the logins a bridge reports, using the data access
 * class directly on the test database. A change set distinguishes a column left out, which keeps
 * its stored value, from one present as NULL, which clears it. Logins are matched to rows by
 * bridge id within one network, and a sync removes rows whose bridge id is no longer reported.
 */
#include "services/chat/data/tables/ChatBridgeDataAccess.h"
#include "tests/services/chat/ChatStoreFixture.h"

namespace pellum::test {
namespace {

using namespace chat;

// The phone is set to an empty optional, so it is part of the change set and overwrites a stored
// number with NULL. The space is left out and therefore survives.
ChatBridgesCompanion login(const QString& id, const QString& state)
{
    auto c = ChatBridgesCompanion::insert(id, "whatsapp");
    c.set(&ChatBridgeRow::bridgeId, std::optional<QString>(id));
    c.set(&ChatBridgeRow::state, state);
    c.set(&ChatBridgeRow::syncStatus, QString("SYNCING"));
    c.set(&ChatBridgeRow::phone, std::optional<QString>());
    return c;
}

class ChatBridgeDataAccessTest : public ChatStoreTest
{
protected:
    void SetUp() override
    {
        ChatStoreTest::SetUp();
        bridges = std::make_unique<ChatBridgeDataAccess>(app->connection(), *turn);
    }
    std::unique_ptr<ChatBridgeDataAccess> bridges;
};

TEST_F(ChatBridgeDataAccessTest, ASyncKeepsCreatedAtAndTheCoresColumns)
{
    coreWrites("INSERT INTO chat_bridges (id, network, bridge_id, created_at, space, phone, sync_status)"
               " VALUES ('L1', 'whatsapp', 'L1', 1000, '!space', '+49', 'SYNCED')");
    auto account = login("L1", "BAD_CREDENTIALS");
    account.clear(&ChatBridgeRow::syncStatus); // the stored status is kept, not reset
    await(bridges->syncNetwork("whatsapp", {account}));
    const auto rows = await(bridges->getByNetwork("whatsapp"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].createdAt.toMSecsSinceEpoch(), 1000);
    EXPECT_EQ(rows[0].state, "BAD_CREDENTIALS");
    EXPECT_EQ(rows[0].syncStatus, "SYNCED");
    EXPECT_EQ(rows[0].space, QString("!space")) << "absent from the change set";
    EXPECT_FALSE(rows[0].phone) << "present as NULL: the bridge no longer reports it";
}

TEST_F(ChatBridgeDataAccessTest, AnAccountFoundByItsBridgeIdKeepsItsRowId)
{
    coreWrites("INSERT INTO chat_bridges (id, network, bridge_id, created_at) VALUES ('row-7', 'whatsapp', 'L1', 2000)");
    // The change set brings L1 as its row id, but the row with that bridge id already has the id
    // row-7, and that one wins.
    await(bridges->upsert(login("L1", "CONNECTED")));
    const auto rows = await(bridges->getByNetwork("whatsapp"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "row-7");
    EXPECT_EQ(rows[0].createdAt.toMSecsSinceEpoch(), 2000);
}

TEST_F(ChatBridgeDataAccessTest, ASyncRemovesLoginsTheBridgeNoLongerReports)
{
    // L1 is to vanish, L2 to stay, N has no bridge id a report could match, and T belongs to
    // another network.
    coreWrites("INSERT INTO chat_bridges (id, network, bridge_id) VALUES ('L1', 'whatsapp', 'L1'), ('L2', 'whatsapp', 'L2'),"
               " ('N', 'whatsapp', NULL), ('T', 'telegram', 'T1')");
    await(bridges->syncNetwork("whatsapp", {login("L2", "CONNECTED"), login("L3", "CONNECTING")}));
    std::vector<QString> ids;
    for (const auto& r : await(bridges->getByNetwork("whatsapp")))
        ids.push_back(r.id);
    // Sorted because the order of the rows is not what is tested here.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<QString>{"L2", "L3", "N"}));
    EXPECT_EQ(await(bridges->getByNetwork("telegram")).size(), 1u);
    const auto fresh = await(bridges->getByNetwork("whatsapp"));
    const auto added = std::find_if(fresh.begin(), fresh.end(), [](const auto& r) { return r.id == "L3"; });
    ASSERT_NE(added, fresh.end());
    // The default stamps whole seconds, so the milliseconds must divide by 1000 without a
    // remainder.
    EXPECT_EQ(added->createdAt.toMSecsSinceEpoch() % 1000, 0) << "the default applies to a new row";

    await(bridges->syncNetwork("whatsapp", {}));
    EXPECT_EQ(await(bridges->getByNetwork("whatsapp")).size(), 1u) << "only the row without a bridge id";
    // The first call removes the row; the second finds none and says so.
    EXPECT_TRUE(await(bridges->remove("N")));
    EXPECT_FALSE(await(bridges->remove("N")));
}

} // namespace
} // namespace pellum::test
