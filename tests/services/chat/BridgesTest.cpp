/*
 * Drives the repository's bridge accounts against a scripted whoami endpoint and rows written
 * straight into chat_bridges. The usual path seeds rows, signs in, scripts an answer, runs a sync,
 * and then compares three views of the result: the accounts in memory, the stored rows and the
 * tracked state events. Rows are seeded before signIn where a test expects them among the loaded
 * accounts. The second group of tests runs the chat service on top, with a recording contacts
 * fake, and moves the fake clock to trigger the periodic check of a connecting account.
 */
#include "tests/services/chat/ChatServiceFixture.h"

#include "services/chat/api/BridgeApi.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/data/tables/ChatBridgeDataAccess.h"
#include "services/chat/service/ChatContacts.h"
#include "services/chat/service/ChatEncryption.h"
#include "services/chat/service/ChatSync.h"

namespace pellum::test {
namespace {

using nlohmann::json;
using namespace chat;

// Shared by the scripted answers and the request counter, so both speak of the same endpoint.
const std::string kWhoami = "/_matrix/whatsapp/v3/whoami";

// The id doubles as the login's name. A test that needs another shown name puts it in the profile,
// and an empty state is sent as it stands.
json login(const std::string& id, const std::string& state, const json& profile = json::object())
{
    return {{"state", {{"state_event", state}, {"timestamp", 1}}}, {"id", id}, {"name", id}, {"profile", profile}};
}

// Without a room the management_room key is absent, not null. An empty logins array is still a
// full answer that reports no accounts, while an empty object is no answer at all.
json whoami(const json& logins, std::optional<std::string> managementRoom = std::nullopt)
{
    json w = {{"network",
               {{"displayname", "WhatsApp"}, {"network_url", "https://wa.example"}, {"network_icon", "mxc://hs/icon"},
                {"network_id", "whatsapp"}}},
              {"login_flows", json::array()},
              {"homeserver", "hs"},
              {"bridge_bot", "@whatsappbot:hs"},
              {"command_prefix", "!wa"},
              {"logins", logins}};
    if (managementRoom)
        w["management_room"] = *managementRoom;
    return w;
}

// Counts contact syncs and keeps the callbacks by key, so a test can fire one by hand as if the
// contacts had changed.
class RecordingContacts : public ChatContacts
{
public:
    Future<void> syncContacts() override
    {
        ++syncs;
        return Future<void>::ready();
    }
    void setContactsUpdatedCallback(const std::string& key, std::function<void()> callback) override
    {
        // A second registration under the same key replaces the first one.
        callbacks[key] = std::move(callback);
    }
    void disposeContactsUpdatedCallback(const std::string& key) override { callbacks.erase(key); }

    int syncs = 0;
    std::map<std::string, std::function<void()>> callbacks;
};

//! The bridge accounts of a signed-in repository, with the stand-in bridge's whoami.
class BridgesTest : public ChatServiceTest
{
protected:
    void signIn()
    {
        alice = hs->user("alice", "Alice", "ALICEDEV");
        await(repository->ensureLocalReady(), std::chrono::seconds(20));
        local->setAccessToken(QString::fromStdString(alice.accessToken));
        local->setUserId(QString::fromStdString(alice.userId));
    }
    // The default count covers a single sync. The watch test passes -1 so that one scripted answer
    // serves all of its checks.
    void answerWhoami(const json& body, int status = 200, int count = 1)
    {
        script({{"method", "GET"}, {"path", kWhoami}, {"status", status}, {"body", body}, {"count", count}});
    }
    void sync() { await(repository->bridges().whatsAppNetwork().sync(), std::chrono::seconds(20)); }
    // Keeps the order in which events were tracked, so a test can compare the sequence and not
    // just the set.
    std::vector<analytics::AnalyticsProperties> stateEvents() const
    {
        std::vector<analytics::AnalyticsProperties> out;
        for (const auto& [name, props] : tracked)
            if (name == "chat_network_state_changed")
                out.push_back(props);
        return out;
    }
    std::vector<QString> ids() const
    {
        std::vector<QString> out;
        for (const auto& b : repository->bridges().all())
            out.push_back(b.id);
        return out;
    }
    // Reads through the data access class and not from memory, which lets a test tell a stored
    // change from one that was merely held.
    std::vector<ChatBridgeRow> rows() { return await(local->bridges().getByNetwork("whatsapp")); }

    HomeserverProcess::Login alice;
};

TEST_F(BridgesTest, StoredAccountsLoadWithTheIdsOfTheirRows)
{
    coreWrites("INSERT INTO chat_bridges (id, network, bridge_id, state, created_at) VALUES ('row-a', 'whatsapp', 'LA', 'CONNECTED', 1000)");
    // This row has no bridge id and a lower-case state, and both must load. The signal row below
    // must not show up among the accounts.
    coreWrites("INSERT INTO chat_bridges (id, network, state, created_at) VALUES ('core-row', 'whatsapp', 'connecting', 2000)");
    coreWrites("INSERT INTO chat_bridges (id, network, bridge_id, created_at) VALUES ('other', 'signal', 'LS', 3000)");
    signIn();
    EXPECT_EQ(ids(), (std::vector<QString>{"row-a", "core-row"}));
    const auto held = repository->bridges().all();
    EXPECT_EQ(held[1].state, BridgeState::connecting);
    EXPECT_EQ(held[0].createdAt->toMSecsSinceEpoch(), 1000);

    // A row without a bridge id keeps its id over reloads: no duplicate appears.
    await(repository->reloadBridges());
    await(repository->reloadBridges());
    EXPECT_EQ(ids(), (std::vector<QString>{"row-a", "core-row"}));

    // The core moves an account on: a reload reports it against memory.
    coreWrites("UPDATE chat_bridges SET state = 'TRANSIENT_DISCONNECT' WHERE id = 'core-row'");
    await(repository->reloadBridges());
    // One event in total: the two reloads above and the unchanged row-a added none. The stored
    // TRANSIENT_DISCONNECT is reported in lower case.
    ASSERT_EQ(stateEvents().size(), 1u);
    EXPECT_EQ(stateEvents()[0], (analytics::AnalyticsProperties{
                                    {"network", "whatsapp"}, {"state", "transient_disconnect"}, {"previous_state", "connecting"}}));

    // And removing it deletes its very row.
    await(repository->bridges().remove(held[1]));
    EXPECT_EQ(ids(), (std::vector<QString>{"row-a"}));
    EXPECT_EQ(count(app->connection(), "SELECT COUNT(*) FROM chat_bridges WHERE id = 'core-row'"), 0);
}

TEST_F(BridgesTest, ASyncRemovesVanishedLoginsUpdatesTheRestAndReportsChangesAgainstRows)
{
    coreWrites("INSERT INTO chat_bridges (id, network, bridge_id, state, sync_status, created_at) "
               "VALUES ('row-a', 'whatsapp', 'LA', 'CONNECTED', 'SYNCED', 1000)");
    coreWrites("INSERT INTO chat_bridges (id, network, bridge_id, state, created_at) VALUES ('row-b', 'whatsapp', 'LB', 'CONNECTED', 1500)");
    signIn();
    // The bridge reports LA and LC while the rows hold LA and LB, so one sync has to update, add
    // and remove. LC comes with an empty state on purpose.
    answerWhoami(whoami(json::array({login("LA", "BAD_CREDENTIALS", {{"phone", "+4917"}}), login("LC", "", {{"name", "Zed"}})}),
                        "!mgmt:hs"));
    sync();

    // LA matches row-a by bridge id and keeps the row's id. LC has no row yet, so its login id
    // becomes the id.
    EXPECT_EQ(ids(), (std::vector<QString>{"row-a", "LC"}));
    const auto held = repository->bridges().all();
    EXPECT_EQ(held[0].state, BridgeState::badCredentials);
    // The answer carries no sync status for LA, so the SYNCED of its row stays. A new account
    // starts out as syncing.
    EXPECT_EQ(held[0].syncStatus, BridgeSyncStatus::synced);
    // LA's profile has a phone but no name, so the phone is shown in place of the login's own
    // name, LA.
    EXPECT_EQ(held[0].displayName(), QString("+4917"));
    EXPECT_EQ(held[0].bridgeBot, QString("@whatsappbot:hs"));
    // An empty state event counts as connected.
    EXPECT_EQ(held[1].state, BridgeState::connected);
    EXPECT_EQ(held[1].syncStatus, BridgeSyncStatus::syncing);
    // Bad credentials take row-a out of the linked accounts, which leaves LC.
    EXPECT_EQ(repository->bridges().linked().size(), 1u);

    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, "row-a");
    EXPECT_EQ(stored[0].createdAt.toMSecsSinceEpoch(), 1000);
    EXPECT_EQ(stored[0].state, "BAD_CREDENTIALS");
    EXPECT_EQ(stored[0].managementRoom, QString("!mgmt:hs"));
    EXPECT_EQ(stored[1].id, "LC");
    EXPECT_EQ(stored[1].name, QString("Zed"));

    // The removal of LB comes before the change of LA. The newly added LC reports nothing, as it
    // has no earlier state to compare with.
    const std::vector<analytics::AnalyticsProperties> expected{
        {{"network", "whatsapp"}, {"state", "removed"}, {"previous_state", "connected"}},
        {{"network", "whatsapp"}, {"state", "bad_credentials"}, {"previous_state", "connected"}}};
    EXPECT_EQ(stateEvents(), expected);
    EXPECT_EQ(count(app->connection(), "SELECT COUNT(*) FROM chat_rooms WHERE room_id = '!mgmt:hs' AND type = 'management_room'"), 1);

    // The same answer again changes nothing and reports nothing.
    answerWhoami(whoami(json::array({login("LA", "BAD_CREDENTIALS", {{"phone", "+4917"}}), login("LC", "", {{"name", "Zed"}})}),
                        "!mgmt:hs"));
    sync();
    EXPECT_EQ(stateEvents(), expected);
    EXPECT_EQ(ids(), (std::vector<QString>{"row-a", "LC"}));

    // No logins at all: every account goes.
    answerWhoami(whoami(json::array()));
    sync();
    EXPECT_TRUE(ids().empty());
    EXPECT_TRUE(rows().empty());
    // The two earlier events plus a removal for each of row-a and LC: 2 + 2 = 4.
    EXPECT_EQ(stateEvents().size(), 4u);
}

TEST_F(BridgesTest, AnUnreachableBridgeLeavesAccountsAndRowsAsTheyWere)
{
    coreWrites("INSERT INTO chat_bridges (id, network, bridge_id, created_at) VALUES ('row-a', 'whatsapp', 'LA', 1000)");
    signIn();
    // An error answer must not be read as an empty list of logins, or the sync would remove row-a.
    answerWhoami({{"error", "down"}}, 502);
    sync();
    EXPECT_EQ(ids(), (std::vector<QString>{"row-a"}));
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_TRUE(stateEvents().empty());
    // A whoami without its required members is no answer either.
    answerWhoami(json::object());
    sync();
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(BridgesTest, ListenerSlotsRunInOrderAndAFailingOneStopsNothing)
{
    signIn();
    Bridges& bridges = repository->bridges();
    std::vector<std::string> calls;
    bridges.chatServiceListener = [&] { calls.push_back("service"); };
    // This slot throws after noting its call, so a missing "network" or "ordinary" entry would
    // show that the exception cut the round short.
    bridges.chatScreenListener = [&] {
        calls.push_back("screen");
        throw std::runtime_error("screen gone");
    };
    bridges.networkScreenListener = [&] { calls.push_back("network"); };
    bridges.addListener([&] { calls.push_back("ordinary"); });
    ChatBridge account;
    account.id = "x";
    account.network = "whatsapp";
    bridges.set(account);
    EXPECT_EQ(calls, (std::vector<std::string>{"service", "screen", "network", "ordinary"}));
    EXPECT_EQ(ids(), (std::vector<QString>{"x"}));

    calls.clear();
    // An account of a network without a counterpart in Bridges reaches no listener and has a null
    // network reference.
    account.network = "telegram";
    bridges.set(account);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(account.networkRef(bridges), nullptr);
    await(account.logout(bridges)); // nothing to log out at
}

// Runs the repository and the chat service for real. The contacts fake is handed over before the
// service initializes, and by the time a test starts it holds the service's "chat_service"
// callback.
class BridgeWatchTest : public BridgesTest
{
protected:
    void SetUp() override
    {
        BridgesTest::SetUp();
        await(repository->initialize(), std::chrono::seconds(20));
        buildService();
        service->setContacts(contacts);
        await(service->initialize(), std::chrono::seconds(20));
    }
    std::size_t whoamiCount() { return requestsTo(kWhoami).size(); }
    std::shared_ptr<RecordingContacts> contacts = std::make_shared<RecordingContacts>();
};

TEST_F(BridgeWatchTest, AConnectingAccountIsCheckedEveryThirtySecondsAtMostTenTimes)
{
    // A state name the code does not know is treated as connecting, which starts the watch. The
    // answer repeats without end, so the account never leaves that state.
    answerWhoami(whoami(json::array({login("LC", "PAIRING_SOMEHOW")})), 200, -1);
    sync();
    ASSERT_EQ(repository->bridges().all().at(0).state, BridgeState::connecting);
    EXPECT_TRUE(service->isWatchingConnecting());
    EXPECT_EQ(contacts->syncs, 0);
    // Taken after the first sync, so that sync's own request is left out of the count.
    const auto before = whoamiCount();
    int notified = 0;
    repository->bridges().addListener([&] { ++notified; });
    for (int tick = 1; tick <= 12; ++tick) {
        // One millisecond short of the interval, so the check of this tick must not have run yet.
        // At tick 3 two checks are done; from tick 11 on the count stays at ten.
        clock->advance(std::chrono::milliseconds(29999));
        settle();
        EXPECT_EQ(whoamiCount(), before + std::min(tick - 1, 10)) << tick;
        clock->advance(std::chrono::milliseconds(1));
        // Past the tenth check no answer comes, so waiting for a notification there would run into
        // the timeout.
        if (tick <= 10) {
            // Each check's answer is applied before the next tick.
            ASSERT_TRUE(spinUntil([&] { return notified == tick; }, std::chrono::seconds(20))) << tick;
        }
        settle();
    }
    EXPECT_EQ(whoamiCount(), before + 10);
    EXPECT_FALSE(service->isWatchingConnecting());
}

TEST_F(BridgeWatchTest, AConnectedAccountEndsTheWatchAndRefreshesContacts)
{
    // The first answer is used up by the sync and the second by the check thirty seconds later.
    answerWhoami(whoami(json::array({login("LC", "CONNECTING")})));
    sync();
    EXPECT_TRUE(service->isWatchingConnecting());
    answerWhoami(whoami(json::array({login("LC", "CONNECTED")})));
    clock->advance(std::chrono::milliseconds(30000));
    ASSERT_TRUE(spinUntil([&] { return !service->isWatchingConnecting(); }, std::chrono::seconds(20)));
    EXPECT_EQ(contacts->syncs, 1);
    EXPECT_EQ(repository->bridges().all().at(0).state, BridgeState::connected);
}

TEST_F(BridgeWatchTest, AContactsChangeRefreshesEveryRoomsListener)
{
    coreWrites("INSERT INTO chat_rooms (room_id, type) VALUES ('!a', 'group')");
    coreWrites("INSERT INTO chat_rooms (room_id, type) VALUES ('!m', 'management_room')");
    std::vector<QStringList> heard;
    service->sync().setRoomsUpdatedCallback("one", [&](const QStringList& ids) { heard.push_back(ids); });
    service->sync().setRoomsUpdatedCallback("two", [&](const QStringList& ids) { heard.push_back(ids); });
    ASSERT_TRUE(contacts->callbacks.contains("chat_service"));
    // Plays the part of the contacts reporting a change. Both listeners must hear the group room,
    // and the management room must be left out.
    contacts->callbacks["chat_service"]();
    ASSERT_TRUE(spinUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[0], QStringList{"!a"});
    EXPECT_EQ(heard[1], QStringList{"!a"});
}

TEST_F(BridgeWatchTest, PreparingForTheNetworkOpensASessionWithItsBot)
{
    await(service->encryption().prepareForNetwork(repository->bridges().whatsAppNetwork()), std::chrono::seconds(20));
    const auto sessions = coreCalls("ensureSessionForUser");
    ASSERT_FALSE(sessions.empty());
    // Takes everything after the first colon of the user id, so a port in the server name would
    // stay: "@a:hs:1" gives "hs:1". No whoami answer is scripted in this test.
    const QString server = service->userId()->section(':', 1);
    EXPECT_EQ(sessions.back().args.at(0), "@whatsappbot:" + server.toStdString());
    EXPECT_FALSE(coreCalls("ensureKeysUploaded").empty());
}

} // namespace
} // namespace pellum::test
