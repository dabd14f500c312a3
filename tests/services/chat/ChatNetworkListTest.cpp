/*
 * Drives the network list and the chat set-up against the fixture's repository and a scripted
 * bridge, then checks what the user and the analytics get to see. A list is built with callbacks
 * that write into the fixture's `events` and `flows`, is started, and is handed to the test once
 * it has loaded. Bridge answers therefore have to be arranged before `list()` is called, and
 * signal spies are attached afterwards so that loading is not counted. The onboarding cases reuse
 * the same fixture and change the repository's accounts directly, in place of a network sheet.
 */
#include "tests/services/chat/ChatServiceFixture.h"

#include "features/chat/configuration/ChatEncryptionStep.h"
#include "features/chat/configuration/ChatNetworkList.h"
#include "features/chat/configuration/ChatOnboarding.h"
#include "services/chat/data/repository/Bridges.h"
#include "tests/support/AsyncTestUtils.h"

#include <httplib.h>

#include <QtTest/QSignalSpy>

namespace pellum::test {
namespace {

using nlohmann::json;
using namespace chat;
using Event = std::pair<std::string, analytics::AnalyticsProperties>;

const std::string kBridgeWhoami = "/_matrix/whatsapp/v3/whoami";

// Builds one entry for the `logins` array of `whoami()`. The id doubles as the name, and the phone
// sits under `profile`, from where it has to reach the reconnect flow: L2's number comes back as
// `FlowCall::phone`.
json login(const std::string& id, const std::string& state, const std::string& phone)
{
    return {{"state", {{"state_event", state}, {"timestamp", 1}}},
            {"id", id}, {"name", id}, {"profile", {{"phone", phone}}}};
}

// Wraps the logins in a complete whoami body. Only `logins` varies; the network id is fixed to
// `whatsapp`, which is the `network` value the log-out events are compared with.
json whoami(const json& logins)
{
    return {{"network", {{"displayname", "WhatsApp"}, {"network_url", "u"}, {"network_icon", "i"}, {"network_id", "whatsapp"}}},
            {"login_flows", json::array()}, {"homeserver", "hs"}, {"bridge_bot", "@whatsappbot:hs"},
            {"command_prefix", "!wa"}, {"logins", logins}};
}

// Answers at once from `status` and `verified`, so a test sets both before opening the set-up.
// Calls to `open()` are kept in order in `opened`, which shows whether the step was asked for and
// with which intent.
class FakeEncryption : public ChatEncryptionStep
{
public:
    Future<ChatEncryptionStatus> readStatus() override { return Future<ChatEncryptionStatus>::ready(status); }
    Future<bool> open(QString surface, ChatEncryptionIntent intent) override
    {
        opened.emplace_back(surface, intent);
        return Future<bool>::ready(verified);
    }

    ChatEncryptionStatus status = ChatEncryptionStatus::ready;
    bool verified = true;
    std::vector<std::pair<QString, ChatEncryptionIntent>> opened;
};

// Arguments of one call to the `openFlow` dependency. An empty `reconnectLoginId` means a new
// connection; a reconnect carries the login id and the phone of the lost account.
struct FlowCall
{
    QString surface;
    std::optional<QString> reconnectLoginId;
    std::optional<QString> phone;
};

//! The network list and the set-up over the repository's accounts, the bridge stand-in's
//! whoami scripted, and a recorded login flow.
class ChatNetworkListTest : public ChatServiceTest
{
protected:
    void SetUp() override
    {
        ChatServiceTest::SetUp();
        alice = signInAs("alice", "Alice");
    }

    // Has to run before `list()`, because starting the list is what reads whoami. The body is
    // fixed, so a repeated read reports the same logins whatever happened in between; a test that
    // needs an account to disappear must not use it.
    void answerWhoami(const json& logins, int count = 20)
    {
        script({{"method", "GET"}, {"path", kBridgeWhoami}, {"status", 200}, {"body", whoami(logins)}, {"count", count}});
    }
    // Builds and starts a list, then runs the event loop until it has loaded or ten seconds have
    // passed. The callbacks capture the fixture, so the list must not outlive the test body.
    // `surface` is the value expected back in the analytics events and in the flow of a new
    // connection.
    std::unique_ptr<ChatNetworkList> list(const QString& surface = QStringLiteral("settings"))
    {
        ChatNetworkList::Dependencies deps;
        deps.bridges = [this] { return &repository->bridges(); };
        deps.initialize = [] { return Future<void>::ready(); };
        deps.track = [this](analytics::AnalyticsEvent e, const analytics::AnalyticsProperties& p) {
            events.emplace_back(analytics::wireName(e).toStdString(), p);
        };
        // Records the call and resolves immediately with `flowResult`, read at the time of the
        // call, so a test can change the outcome between two flows on the same list.
        deps.openFlow = [this](QString s, std::optional<QString> id, std::optional<QString> phone) {
            flows.push_back({s, id, phone});
            return Future<std::optional<bool>>::ready(flowResult);
        };
        auto made = std::make_unique<ChatNetworkList>(std::move(deps), surface);
        made->start();
        spinUntil([&] { return made->loaded(); }, std::chrono::seconds(10));
        return made;
    }
    // Returns copies in the order they were tracked. Tests that index the result with `at(0)` fail
    // with an exception when the event was not sent.
    std::vector<Event> eventsNamed(const std::string& name) const
    {
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.first == name)
                out.push_back(e);
        return out;
    }

    HomeserverProcess::Login alice;
    std::vector<Event> events;
    std::vector<FlowCall> flows;
    // What the recorded flow reports: true for a link made, false for a flow closed without one.
    std::optional<bool> flowResult = true;
};

TEST_F(ChatNetworkListTest, WithoutAccountsTheConnectRowAndFourNetworksToAskForShow)
{
    auto networks = list();
    ASSERT_TRUE(networks->loaded());
    EXPECT_TRUE(networks->accounts().isEmpty());
    QStringList ids;
    for (const auto& row : networks->comingSoon())
        ids.append(row.toMap().value(QStringLiteral("id")).toString());
    EXPECT_EQ(ids, (QStringList{"messenger", "instagram", "telegram", "linkedin"}));

    // Asking twice for the same network is tracked once: telegram, telegram, linkedin gives two
    // events, not three.
    networks->request(QStringLiteral("telegram"));
    networks->request(QStringLiteral("telegram"));
    networks->request(QStringLiteral("linkedin"));
    const auto requested = eventsNamed("chat_network_requested");
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_EQ(requested[0].second, (analytics::AnalyticsProperties{{"network", "telegram"}, {"surface", "settings"}}));
    EXPECT_EQ(requested[1].second.value("network"), "linkedin");
}

// Of the three states only LOGGED_OUT offers a reconnect; TRANSIENT_DISCONNECT does not, so the
// expected flags are false, true, false. The flow must receive the bridge's login id and phone of
// that row, with `reconnect` as its surface instead of the list's own.
TEST_F(ChatNetworkListTest, OnlyALostLinkOffersReconnectWhichOpensTheFlowForThatAccount)
{
    answerWhoami(json::array({login("L1", "CONNECTED", "+4915100000001"), login("L2", "LOGGED_OUT", "+4915100000002"),
                              login("L3", "TRANSIENT_DISCONNECT", "+4915100000003")}));
    auto networks = list();
    const auto rows = networks->accounts();
    ASSERT_EQ(rows.size(), 3);
    std::vector<bool> reconnect;
    for (const auto& row : rows)
        reconnect.push_back(row.toMap().value(QStringLiteral("canReconnect")).toBool());
    EXPECT_EQ(reconnect, (std::vector<bool>{false, true, false}));

    // Spies are created after loading, so the single `linksChanged` and the single message below
    // belong to the reconnect alone.
    QSignalSpy changed(networks.get(), &ChatNetworkList::linksChanged);
    QSignalSpy messages(networks.get(), &ChatNetworkList::message);
    networks->reconnect(rows[1].toMap().value(QStringLiteral("id")).toString());
    ASSERT_TRUE(spinUntil([&] { return messages.count() == 1; }, std::chrono::seconds(10)));
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows[0].surface, "reconnect");
    EXPECT_EQ(flows[0].reconnectLoginId, QStringLiteral("L2"));
    EXPECT_EQ(flows[0].phone, QStringLiteral("+4915100000002"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "chat_networks.connect.success");

    // A flow closed without a link changes nothing.
    flowResult = false;
    networks->connectNetwork();
    settle();
    ASSERT_EQ(flows.size(), 2u);
    EXPECT_EQ(flows[1].surface, "settings");
    EXPECT_FALSE(flows[1].reconnectLoginId);
    EXPECT_EQ(messages.count(), 1);
}

TEST_F(ChatNetworkListTest, ALogOutIsConfirmedFirstAndCancellingRefreshesNothing)
{
    answerWhoami(json::array({login("L1", "CONNECTED", "+4915100000001")}));
    auto networks = list(QStringLiteral("chat_setup"));
    const QString id = networks->accounts().at(0).toMap().value(QStringLiteral("id")).toString();
    // Taken once the list has loaded. Whoami requests beyond this number would come from the
    // log-out question.
    const auto checks = requestsTo(kBridgeWhoami).size();
    // Only opens the question: `confirmingLogout()` holds the account id until `answerLogout()` is
    // called, and nothing may be sent to the bridge before that.
    networks->logout(id);
    EXPECT_EQ(networks->confirmingLogout(), id);
    networks->answerLogout(false);
    // Lets pending work run first, since a request that was wrongly started would otherwise not
    // have been recorded yet when the counts are compared.
    settle();
    EXPECT_TRUE(networks->confirmingLogout().isEmpty());
    EXPECT_EQ(eventsNamed("chat_network_disconnect_cancelled").at(0).second,
              (analytics::AnalyticsProperties{{"network", "whatsapp"}, {"surface", "chat_setup"}}));
    EXPECT_EQ(requestsTo(kBridgeWhoami).size(), checks);
    EXPECT_TRUE(requestsTo("/_matrix/whatsapp/v3/logout/L1").empty());
}

TEST_F(ChatNetworkListTest, AFailedLogOutIsReportedAsANetworkErrorAndShownAfterTheQuestionCloses)
{
    answerWhoami(json::array({login("L1", "CONNECTED", "+4915100000001")}));
    auto networks = list();
    const QString id = networks->accounts().at(0).toMap().value(QStringLiteral("id")).toString();
    // Arranged after the list has loaded and before the log-out, and limited to the POST for L1,
    // so whoami still answers. The dropped request is what must appear as `error_type` `network`.
    httplib::Client(hs->url())
        .Post("/_test/bridge/fail",
              json{{"method", "POST"}, {"path", "/_matrix/whatsapp/v3/logout/L1"}, {"drop", true}}.dump(), "application/json");
    QSignalSpy messages(networks.get(), &ChatNetworkList::message);
    networks->logout(id);
    networks->answerLogout(true);
    // Checked before the event loop runs again: the request is under way, so the flag has to be
    // set synchronously by `answerLogout()`. By the time the message arrives it must be cleared
    // and the question closed.
    EXPECT_TRUE(networks->loggingOut());
    ASSERT_TRUE(spinUntil([&] { return messages.count() == 1; }, std::chrono::seconds(10)));
    EXPECT_FALSE(networks->loggingOut());
    EXPECT_TRUE(networks->confirmingLogout().isEmpty());
    EXPECT_EQ(messages.at(0).at(0).toString(), "chat_networks.logout.error");
    // The second argument of `message` marks an error: true here, false after a successful
    // log-out.
    EXPECT_TRUE(messages.at(0).at(1).toBool());
    EXPECT_EQ(eventsNamed("chat_network_disconnect_failed").at(0).second,
              (analytics::AnalyticsProperties{{"network", "whatsapp"}, {"surface", "settings"}, {"error_type", "network"}}));
    EXPECT_TRUE(eventsNamed("chat_network_disconnected").empty());
}

TEST_F(ChatNetworkListTest, AConfirmedLogOutRemovesTheAccount)
{
    hs->call("POST", "/_matrix/whatsapp/v3/login/start/qr", alice);
    httplib::Client(hs->url()).Post("/_test/bridge/scan", json{{"user_id", alice.userId}}.dump(), "application/json");
    auto networks = list();
    ASSERT_EQ(networks->accounts().size(), 1);
    QSignalSpy messages(networks.get(), &ChatNetworkList::message);
    QSignalSpy changed(networks.get(), &ChatNetworkList::linksChanged);
    networks->logout(networks->accounts().at(0).toMap().value(QStringLiteral("id")).toString());
    networks->answerLogout(true);
    ASSERT_TRUE(spinUntil([&] { return messages.count() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(messages.at(0).at(0).toString(), "chat_networks.logout.success");
    EXPECT_FALSE(messages.at(0).at(1).toBool());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(networks->accounts().isEmpty());
    EXPECT_EQ(eventsNamed("chat_network_disconnected").size(), 1u);
}

// The repository's bridges notify one listener, and starting a list takes that place from the one
// before. With `first` and `second` started in that order, a change reaches `second` only.
TEST_F(ChatNetworkListTest, TheLastListStartedHearsAccountChangesAndItsEndSilencesTheSlot)
{
    auto first = list();
    auto second = list(QStringLiteral("chat_setup"));
    QSignalSpy firstHeard(first.get(), &ChatNetworkList::accountsChanged);
    QSignalSpy secondHeard(second.get(), &ChatNetworkList::accountsChanged);
    ChatBridge account;
    account.id = QStringLiteral("A");
    account.network = QStringLiteral("whatsapp");
    repository->bridges().set(account);
    EXPECT_EQ(firstHeard.count(), 0);
    EXPECT_EQ(secondHeard.count(), 1);
    // Destroying the current listener does not hand the place back: `first` is still expected to
    // hear nothing.
    second.reset();
    repository->bridges().set(account);
    EXPECT_EQ(firstHeard.count(), 0);
}

// One path through the set-up: the inputs first, then the outcome expected. `verified` matters
// only when the encryption step is opened, thus for `setup` and `recovery`, and `linkedState` only
// when the networks are shown.
struct OnboardingCase
{
    const char* name;
    ChatEncryptionStatus status;
    bool verified;
    const char* linkedState; // nullptr: no account after the sheet
    bool networksShown;
    bool cancelled;
};

class ChatOnboardingTest : public ChatNetworkListTest, public ::testing::WithParamInterface<OnboardingCase>
{
};

// Runs one case from start to end. `flow_started` is expected exactly once, whatever the outcome,
// with the encryption status read at the beginning.
TEST_P(ChatOnboardingTest, TheSetUpRunsItsStepsAndCompletesOnlyWithALinkedAccount)
{
    const auto& c = GetParam();
    FakeEncryption encryption;
    encryption.status = c.status;
    encryption.verified = c.verified;
    int shown = 0;
    ChatOnboarding::Dependencies deps;
    deps.encryption = &encryption;
    deps.bridges = [this] { return &repository->bridges(); };
    deps.track = [this](analytics::AnalyticsEvent e, const analytics::AnalyticsProperties& p) {
            events.emplace_back(analytics::wireName(e).toStdString(), p);
        };
    // Plays the network sheet: it counts the showing, stores an account in the given state if the
    // case has one, and finishes at once. The set-up has to look at the accounts after this
    // returns, not before. It captures locals by reference, so the flow must end within the test
    // body.
    deps.showNetworks = [&] {
        ++shown;
        if (c.linkedState) {
            ChatBridge account;
            account.id = QStringLiteral("A");
            account.network = QStringLiteral("whatsapp");
            account.state = bridgeStateFromString(QString::fromLatin1(c.linkedState));
            repository->bridges().set(account);
        }
        return Future<void>::ready();
    };
    ChatOnboarding onboarding(std::move(deps));
    await(onboarding.open(QStringLiteral("network_card"), [] { return true; }));

    const auto started = eventsNamed("flow_started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].second, (analytics::AnalyticsProperties{
                                     {"flow", "chat_setup"}, {"entry_point", "network_card"},
                                     {"encryption_status", chatEncryptionStatusName(c.status)}}));
    EXPECT_EQ(shown, c.networksShown ? 1 : 0);
    // With `ready` the encryption step must not be opened at all. Otherwise it is opened once,
    // `setup` with the intent of the same name and `recovery` with `recover`.
    const bool asked = c.status == ChatEncryptionStatus::setup || c.status == ChatEncryptionStatus::recovery;
    ASSERT_EQ(encryption.opened.size(), asked ? 1u : 0u);
    if (asked) {
        EXPECT_EQ(encryption.opened[0].first, "chat_setup");
        EXPECT_EQ(encryption.opened[0].second, c.status == ChatEncryptionStatus::setup ? ChatEncryptionIntent::setup
                                                                                       : ChatEncryptionIntent::recover);
    }
    EXPECT_EQ(eventsNamed("flow_cancelled").size(), c.cancelled ? 1u : 0u);
}

// An account that is still CONNECTING counts as linked, while LOGGED_OUT is cancelled just like no
// account. In `recoveryClosed` the unverified step ends the flow before the networks are shown.
// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, ChatOnboardingTest,
    ::testing::Values(OnboardingCase{"readyLinked", ChatEncryptionStatus::ready, true, "CONNECTED", true, false},
                      OnboardingCase{"readyConnecting", ChatEncryptionStatus::ready, true, "CONNECTING", true, false},
                      OnboardingCase{"readyNothingLinked", ChatEncryptionStatus::ready, true, nullptr, true, true},
                      OnboardingCase{"readyLoggedOut", ChatEncryptionStatus::ready, true, "LOGGED_OUT", true, true},
                      OnboardingCase{"setupVerified", ChatEncryptionStatus::setup, true, "CONNECTED", true, false},
                      OnboardingCase{"recoveryClosed", ChatEncryptionStatus::recovery, false, nullptr, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pellum::test
