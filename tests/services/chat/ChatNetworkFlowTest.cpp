#include "tests/services/chat/ChatServiceFixture.h"

#include "features/chat/configuration/AppLifecycle.h"
#include "features/chat/configuration/ChatNetworkFlow.h"
#include "services/chat/api/BridgeApi.h"
#include "services/chat/data/repository/Bridges.h"
#include "tests/features/chat/FakeAppLifecycle.h"
#include "tests/support/AsyncTestUtils.h"

#include <httplib.h>

#include <QtTest/QSignalSpy>

namespace pellum::test {
namespace {

using nlohmann::json;
using namespace chat;
using Page = ChatNetworkFlow::Page;
using Event = std::pair<std::string, analytics::AnalyticsProperties>;

// Login and step ids follow this path and are not known in advance, so failures are armed for the
// prefix and not for a full path.
const std::string kSteps = "/_matrix/whatsapp/v3/login/step/";

//! The login flow over the repository's WhatsApp network, against the bridge stand-in of
//! the homeserver stand-in, with alice signed in.
class ChatNetworkFlowTest : public ChatServiceTest
{
protected:
    void SetUp() override
    {
        ChatServiceTest::SetUp();
        alice = signInAs("alice", "Alice");
        // Without a pause between batches, an import does not add waiting time to the tests.
        control("/_test/bridge/settings", {{"import_batch", 50}, {"import_pace_ms", 0}});
    }

    json control(const std::string& path, const json& body = json::object())
    {
        httplib::Client client(hs->url());
        auto result = client.Post(path, body.dump(), "application/json");
        EXPECT_TRUE(result && result->status == 200) << path;
        // A failed request marks the test as failed but does not stop it. Parsing is told not to
        // throw, so a body that is not JSON comes back as a discarded value.
        return result ? json::parse(result->body, nullptr, false) : json();
    }
    Network& network() { return repository->bridges().whatsAppNetwork(); }

    std::unique_ptr<ChatNetworkFlow> open(ChatNetworkFlow::Options options = {})
    {
        ChatNetworkFlow::Dependencies deps;
        deps.network = &network();
        deps.prepareForNetwork = [this](Network&) {
            ++prepared;
            // The preparation completes at once, so the flow is never held up by it and the tests
            // only count how often it ran.
            return Future<void>::ready();
        };
        deps.beginImport = [this](const ChatBridge& account) { imported.push_back(account.id); };
        deps.track = [this](analytics::AnalyticsEvent e, const analytics::AnalyticsProperties& p) {
            // Events are kept under the name they are sent with, in order of arrival, which lets
            // tests compare sequences and not only presence.
            events.emplace_back(analytics::wireName(e).toStdString(), p);
        };
        deps.copyText = [this](const QString& text) { copied = text; };
        deps.lifecycle = &lifecycle;
        // A surface is filled in only where the caller gave none, so a test can open the flow from
        // elsewhere.
        if (options.surface.isEmpty())
            options.surface = QStringLiteral("chat_setup");
        return std::make_unique<ChatNetworkFlow>(std::move(deps), std::move(options));
    }
    bool reaches(ChatNetworkFlow& flow, Page page)
    {
        return spinUntil([&] { return flow.page() == page; }, std::chrono::seconds(10));
    }
    std::vector<Event> eventsNamed(const std::string& name) const
    {
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.first == name)
                out.push_back(e);
        return out;
    }
    std::vector<std::string> steps() const
    {
        std::vector<std::string> out;
        // A view without a step is listed as an empty string and not left out, so it would show up
        // in a comparison.
        for (const auto& e : eventsNamed("flow_step_viewed"))
            out.push_back(e.second.value("step").text().value_or(QString()).toStdString());
        return out;
    }
    std::size_t waitRequests() const
    {
        std::size_t n = 0;
        // Requests are counted when the server has seen them, including those still unanswered. A
        // count one above the number of failures thus means that a new wait is open.
        for (const auto& r : hs->requests())
            n += r.value("path", std::string()).find("/display_and_wait") != std::string::npos;
        return n;
    }
    //! Links a phone of \a number outside any flow; the account as the sync shows it.
    ChatBridge linkPhone(const std::string& number)
    {
        // The phone has to be set up before the scan, which links whatever number it then has. The
        // sync afterwards brings the new account into the local list that is searched below.
        control("/_test/bridge/phone", {{"user_id", alice.userId}, {"number", number}, {"chats", 2}});
        // Straight to the bridge: the client would continue the login it already knows.
        hs->call("POST", "/_matrix/whatsapp/v3/login/start/qr", alice);
        control("/_test/bridge/scan", {{"user_id", alice.userId}});
        await(network().sync(), std::chrono::seconds(20));
        for (const auto& b : network().bridges())
            if (b.phone && b.phone->endsWith(QString::fromStdString(number).mid(1)))
                return b;
        ADD_FAILURE() << "no account for " << number;
        return {};
    }
    void failWaits(int status, int count, const std::string& error = {})
    {
        // The next count POST requests below the steps path fail. Starting a login uses
        // /login/start/ and is not hit, so this can be armed before start() and still strike only
        // once a login is under way.
        json fail = {{"method", "POST"}, {"path", kSteps}, {"prefix", true}, {"status", status}, {"count", count}};
        if (!error.empty())
            fail["error"] = error;
        control("/_test/bridge/fail", fail);
    }

    HomeserverProcess::Login alice;
    FakeAppLifecycle lifecycle;
    int prepared = 0;
    std::vector<QString> imported;
    std::vector<Event> events;
    QString copied;
};

TEST(ChatNetworkFlowChoice, FlowsAreChosenByNameAndErrorsByText)
{
    using bridge_api::LoginFlow;
    // The pairing flow is listed first on purpose: asking for QR must find the entry by its name
    // and not take the first.
    const std::vector<LoginFlow> both{{"Pairing code", "", "phone"}, {"QR", "", "qr"}};
    EXPECT_EQ(ChatNetworkFlow::flowFor(both, true)->id, "qr");
    EXPECT_EQ(ChatNetworkFlow::flowFor(both, false)->id, "phone");
    // A single flow is used whichever method was asked for. The same fallback gives "a" below, as
    // no name there contains "QR".
    const std::vector<LoginFlow> one{{"Cookies", "", "cookies"}};
    EXPECT_EQ(ChatNetworkFlow::flowFor(one, true)->id, "cookies");
    EXPECT_EQ(ChatNetworkFlow::flowFor(one, false)->id, "cookies");
    // The choice is case-sensitive: "qr code" holds no "QR".
    const std::vector<LoginFlow> lower{{"qr code", "", "a"}, {"Pairing", "", "b"}};
    EXPECT_EQ(ChatNetworkFlow::flowFor(lower, true)->id, "a");
    EXPECT_FALSE(ChatNetworkFlow::flowFor({}, true));

    // The same kind of message means different things depending on the moment. Not found during a
    // wait says that the login is gone, login_lost; outside a wait it stays not_found. Timeouts
    // count as network errors, gateway and availability texts as bridge_unavailable, and what
    // matches nothing becomes bridge_error.
    const struct
    {
        std::exception_ptr error;
        bool waiting;
        std::string type;
    } cases[] = {
        {std::make_exception_ptr(BridgeNetworkError("reset")), true, "network"},
        {std::make_exception_ptr(TimeoutError("slow")), false, "network"},
        {std::make_exception_ptr(BridgeApiException(QStringLiteral("unknown login"))), true, "login_lost"},
        {std::make_exception_ptr(BridgeApiException(QStringLiteral("Not found"))), false, "not_found"},
        {std::make_exception_ptr(BridgeApiException(QStringLiteral("M_NOT_FOUND: gone"))), true, "login_lost"},
        {std::make_exception_ptr(BridgeApiException(QStringLiteral("Nginx bad gateway"))), true, "bridge_unavailable"},
        {std::make_exception_ptr(BridgeApiException(QStringLiteral("Server unavailable"))), false, "bridge_unavailable"},
        {std::make_exception_ptr(BridgeApiException(QStringLiteral("Invalid phone number"))), false, "bridge_error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatNetworkFlow::errorType(c.error, c.waiting), c.type) << c.type;
}

TEST_F(ChatNetworkFlowTest, AQrLoginRefreshesItsCodeInPlaceThenLinksImportsAndClosesItselfAfterFifteenMinutes)
{
    // A new code comes every 300 ms, and 100 of them last about 30 seconds, so the login does not
    // run out of codes while the test waits.
    control("/_test/bridge/settings", {{"qr_refresh_ms", 300}, {"qr_codes", 100}});
    control("/_test/bridge/phone", {{"user_id", alice.userId}, {"number", "+4917012345678"}, {"chats", 3}});
    auto flow = open();
    // Nothing reaches the bridge before Continue.
    EXPECT_EQ(flow->page(), Page::Consent);
    EXPECT_EQ(flow->phoneTab(), 1);
    EXPECT_TRUE(requestsTo("/_matrix/whatsapp/v3/login/start/qr").empty());

    flow->start();
    ASSERT_TRUE(reaches(*flow, Page::Qr));
    EXPECT_EQ(prepared, 1);
    // The first code is kept so that the refresh can be told from a mere count: the page stays but
    // its data has to change.
    const QString first = flow->shownData();
    EXPECT_FALSE(first.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return flow->codeRefreshCount() >= 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(flow->page(), Page::Qr);
    EXPECT_NE(flow->shownData(), first);
    EXPECT_FALSE(eventsNamed("chat_network_code_refreshed").empty());

    // The spy is attached before the login completes, so a signal sent too early would be counted
    // as well.
    QSignalSpy closed(flow.get(), &ChatNetworkFlow::closed);
    control("/_test/bridge/scan", {{"user_id", alice.userId}});
    ASSERT_TRUE(spinUntil([&] { return flow->page() == Page::Done; }, std::chrono::seconds(20)));
    EXPECT_EQ(flow->accountLabel(), "+4917012345678");
    ASSERT_EQ(network().bridges().size(), 1u);
    EXPECT_EQ(imported, std::vector<QString>{network().bridges().front().id});
    // A completed analytics flow reports no further steps.
    EXPECT_EQ(steps(), (std::vector<std::string>{"consent", "qr"}));
    const auto connected = eventsNamed("chat_network_connected");
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].second.value("network"), "whatsapp");
    EXPECT_EQ(connected[0].second.value("method"), "qr");
    EXPECT_EQ(connected[0].second.value("is_reconnect"), false);
    EXPECT_EQ(connected[0].second.value("phone_platform"), "ios");
    // The count is compared with what the flow itself reports, since the number of refreshes
    // depends on timing. The cast gives it the integer type of the property.
    EXPECT_EQ(connected[0].second.value("code_refresh_count"), static_cast<long long>(flow->codeRefreshCount()));
    EXPECT_EQ(connected[0].second.value("poll_error_count"), 0);
    EXPECT_TRUE(connected[0].second.contains("code_wait_ms"));
    // Comparing all keys in order also catches a property that was added or moved by mistake.
    EXPECT_EQ(connected[0].second.keys(),
              (std::vector<QString>{"network", "method", "is_reconnect", "duration_ms", "code_wait_ms", "left_app",
                                    "code_refresh_count", "poll_error_count", "phone_platform"}));

    // 899 seconds are one short of fifteen minutes and must leave the flow open; the next second
    // closes it. The signal carries true because an account was linked.
    clock->advance(std::chrono::seconds(899));
    EXPECT_EQ(closed.count(), 0);
    clock->advance(std::chrono::seconds(1));
    ASSERT_EQ(closed.count(), 1);
    EXPECT_TRUE(closed.at(0).at(0).toBool());
    // A completed flow reports no cancellation.
    EXPECT_TRUE(eventsNamed("flow_cancelled").empty());
}

TEST_F(ChatNetworkFlowTest, APairingLoginSendsTheNumberShowsACodeToCopyAndLinksWhenThePhoneEntersIt)
{
    control("/_test/bridge/phone", {{"user_id", alice.userId}, {"number", "+447700900123"}, {"chats", 2}});
    auto flow = open();
    flow->start();
    ASSERT_TRUE(reaches(*flow, Page::Qr));
    // With true as second argument the choice of tab is not reported. The two plain calls after it
    // give a single event, as choosing the tab that is already selected reports nothing.
    flow->selectPhoneTab(0, true);
    EXPECT_TRUE(eventsNamed("chat_network_instructions_switched").empty());
    flow->selectPhoneTab(0);
    flow->selectPhoneTab(0);
    ASSERT_EQ(eventsNamed("chat_network_instructions_switched").size(), 1u);
    EXPECT_EQ(eventsNamed("chat_network_instructions_switched")[0].second.value("to_platform"), "android");

    flow->switchMethod();
    ASSERT_TRUE(reaches(*flow, Page::PhonePage));
    EXPECT_EQ(eventsNamed("chat_network_method_switched").at(0).second.value("to_method"), "pairing_code");
    // A refused number keeps the page and its data, with the error shown.
    flow->setPhoneNumber(QStringLiteral("12"));
    flow->submitPhone();
    // The page does not change on a refusal, so the error text is the only sign that the answer
    // has arrived.
    ASSERT_TRUE(spinUntil([&] { return !flow->errorKey().isEmpty(); }));
    EXPECT_EQ(flow->errorKey(), "chat_config.error.connect_failed");
    EXPECT_EQ(flow->page(), Page::PhonePage);
    EXPECT_EQ(eventsNamed("chat_network_connect_failed").at(0).second.value("step"), "phone");

    // The blanks around the number are intended: the account must come out as +447700900123
    // without them. The accepted number also clears the error left by the refused one.
    flow->setPhoneNumber(QStringLiteral(" +447700900123 "));
    flow->submitPhone();
    ASSERT_TRUE(reaches(*flow, Page::Code));
    EXPECT_TRUE(flow->errorKey().isEmpty());
    const QString code = flow->shownData();
    ASSERT_FALSE(code.isEmpty());
    flow->copyCode();
    EXPECT_EQ(copied, code);
    EXPECT_EQ(eventsNamed("chat_network_code_copied").size(), 1u);

    // The phone enters the very code that the flow shows, so the link succeeds only if the
    // displayed code is the one the bridge issued.
    control("/_test/bridge/pair", {{"user_id", alice.userId}, {"code", code.toStdString()}});
    ASSERT_TRUE(spinUntil([&] { return flow->page() == Page::Done; }, std::chrono::seconds(20)));
    EXPECT_EQ(flow->accountLabel(), "+447700900123");
    EXPECT_EQ(eventsNamed("chat_network_connected").at(0).second.value("method"), "pairing_code");
    // The tab chosen at the start decides the reported platform, even after the change of method.
    EXPECT_EQ(eventsNamed("chat_network_connected").at(0).second.value("phone_platform"), "android");
}

TEST_F(ChatNetworkFlowTest, ThreeFailedWaitsAreReportedOnceAndTriedAgainAfterASecondEach)
{
    // Three waits fail and the fourth is accepted, so the flow has to recover without any action
    // by the user.
    failWaits(502, 3);
    auto flow = open();
    flow->start();
    ASSERT_TRUE(reaches(*flow, Page::Qr));
    // Three errors and four requests mean that the last retry is already open. The returned pauses
    // are how far the clock had to advance before each retry, and a value below 1000 would mean
    // the flow retries too fast.
    const auto pauses = driveUntil([&] { return flow->pollErrorCount() == 3 && waitRequests() == 4; });
    ASSERT_EQ(flow->pollErrorCount(), 3);
    // One request per second at most: each retry waited its whole second.
    ASSERT_EQ(pauses.size(), 3u);
    for (const auto ms : pauses)
        EXPECT_EQ(ms, 1000);
    // Only the first failure in the row is reported; the others merely raise the counter that the
    // completed login sends along later.
    const auto failed = eventsNamed("chat_network_connect_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].second, (analytics::AnalyticsProperties{
                                    {"network", "whatsapp"}, {"step", "wait"}, {"method", "qr"}, {"error_type", "bridge_unavailable"}}));
    EXPECT_EQ(flow->page(), Page::Qr);

    control("/_test/bridge/scan", {{"user_id", alice.userId}});
    ASSERT_TRUE(spinUntil([&] { return flow->page() == Page::Done; }, std::chrono::seconds(20)));
    EXPECT_EQ(eventsNamed("chat_network_connected").at(0).second.value("poll_error_count"), 3);
}

TEST_F(ChatNetworkFlowTest, AFailedWaitInTheBackgroundWaitsForTheForeground)
{
    failWaits(503, 1);
    auto flow = open();
    // The app is already hidden when the login starts, so the failure that follows happens in the
    // background.
    lifecycle.set(AppLifecycleState::hidden);
    flow->start();
    ASSERT_TRUE(reaches(*flow, Page::Qr));
    ASSERT_TRUE(spinUntil([&] { return flow->pollErrorCount() == 1; }));
    // Put away again once the code showed: the user left the app for the phone.
    EXPECT_FALSE(flow->leftApp());
    lifecycle.set(AppLifecycleState::paused);
    EXPECT_TRUE(flow->leftApp());
    // Thirty seconds are far more than the one-second pause before a retry, so a retry that
    // ignored the app state would show up as a second request.
    clock->advance(std::chrono::seconds(30));
    settle();
    EXPECT_EQ(waitRequests(), 1u);

    // Coming back to the foreground sends the next wait at once, without the clock moving.
    lifecycle.set(AppLifecycleState::resumed);
    ASSERT_TRUE(spinUntil([&] { return waitRequests() == 2; }));
    control("/_test/bridge/scan", {{"user_id", alice.userId}});
    ASSERT_TRUE(spinUntil([&] { return flow->page() == Page::Done; }, std::chrono::seconds(20)));
    EXPECT_EQ(eventsNamed("chat_network_connected").at(0).second.value("left_app"), true);
}

TEST_F(ChatNetworkFlowTest, AClosedFlowIgnoresTheAnswerOfItsAbandonedWait)
{
    auto flow = open();
    flow->start();
    ASSERT_TRUE(reaches(*flow, Page::Qr));
    // The wait must have reached the server before the flow is closed; otherwise there would be no
    // open answer to ignore.
    ASSERT_TRUE(spinUntil([&] { return waitRequests() == 1; }));
    QSignalSpy closed(flow.get(), &ChatNetworkFlow::closed);
    flow->close();
    ASSERT_EQ(closed.count(), 1);
    // The signal carries false because nothing was linked.
    EXPECT_FALSE(closed.at(0).at(0).toBool());
    const auto cancelled = eventsNamed("flow_cancelled");
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].second.value("step"), "qr");
    EXPECT_EQ(cancelled[0].second.value("method"), "qr");
    EXPECT_EQ(cancelled[0].second.value("poll_error_count"), 0);

    // The scan now completes the login that the closed flow was waiting for. Sync and settle give
    // the late answer time to arrive, and after that neither page, events, imports nor error count
    // may have moved, although the account does exist.
    const auto before = events.size();
    control("/_test/bridge/scan", {{"user_id", alice.userId}});
    await(network().sync(), std::chrono::seconds(20));
    settle();
    EXPECT_EQ(flow->page(), Page::Qr);
    EXPECT_EQ(events.size(), before);
    EXPECT_TRUE(imported.empty());
    EXPECT_EQ(flow->pollErrorCount(), 0);
}

TEST_F(ChatNetworkFlowTest, AnExpiredCodeReturnsToConsentWithItsError)
{
    // One code that lasts 200 ms is followed by none, so the bridge gives up the login without a
    // scan.
    control("/_test/bridge/settings", {{"qr_refresh_ms", 200}, {"qr_codes", 1}});
    auto flow = open();
    flow->start();
    ASSERT_TRUE(reaches(*flow, Page::Qr));
    ASSERT_TRUE(spinUntil([&] { return flow->page() == Page::Consent; }, std::chrono::seconds(10)));
    // The user reads that the code expired while analytics gets login_lost, since both come from
    // the same failed wait.
    EXPECT_EQ(flow->errorKey(), "chat_config.error.code_expired");
    EXPECT_EQ(eventsNamed("chat_network_connect_failed").at(0).second.value("error_type"), "login_lost");
    EXPECT_TRUE(eventsNamed("chat_network_connected").empty());
}

TEST_F(ChatNetworkFlowTest, ALostLoginCountsAsLinkedOnlyForALoginThisAttemptMade)
{
    // Another account is linked already: its connected login proves nothing.
    linkPhone("+4915111111111");
    auto flow = open();
    failWaits(404, 1, "unknown login");
    flow->start();
    // The flow begins on the consent page, so the page alone would be true at once; the error
    // shows that the attempt has run and come back.
    ASSERT_TRUE(spinUntil([&] { return flow->page() == Page::Consent && !flow->errorKey().isEmpty(); },
                          std::chrono::seconds(10)));
    EXPECT_EQ(flow->errorKey(), "chat_config.error.code_expired");
    EXPECT_TRUE(eventsNamed("chat_network_connected").empty());

    // A login the bridge lists as connecting, absent before, completes the flow.
    const auto known = network().bridges().front();
    json logins = json::array();
    // The first login is the account linked above and must be ignored even though it is connected.
    // The second has an unknown id and counts although it is still connecting, and the label shown
    // at the end is taken from its profile.
    logins.push_back({{"state", {{"state_event", "CONNECTED"}, {"timestamp", 1}}},
                      {"id", known.bridgeId->toStdString()}, {"name", "known"}, {"profile", json::object()}});
    logins.push_back({{"state", {{"state_event", "CONNECTING"}, {"timestamp", 1}}},
                      {"id", "fresh-login"}, {"name", "fresh"}, {"profile", {{"phone", "+4915222222222"}}}});
    // The scripted answer is served up to three times, so that repeated queries during the attempt
    // see the same list.
    script({{"method", "GET"}, {"path", "/_matrix/whatsapp/v3/whoami"}, {"status", 200}, {"count", 3},
            {"body", {{"network", {{"displayname", "WhatsApp"}, {"network_url", "u"}, {"network_icon", "i"},
                                   {"network_id", "whatsapp"}}},
                      {"login_flows", json::array()}, {"homeserver", "hs"}, {"bridge_bot", "@whatsappbot:hs"},
                      {"command_prefix", "!wa"}, {"logins", logins}}}});
    failWaits(404, 1, "unknown login");
    flow->start();
    ASSERT_TRUE(spinUntil([&] { return flow->page() == Page::Done; }, std::chrono::seconds(20)));
    EXPECT_EQ(flow->accountLabel(), "+4915222222222");
    // One event in total shows that the first attempt, which ended on consent, never reported a
    // connection.
    EXPECT_EQ(eventsNamed("chat_network_connected").size(), 1u);
}

TEST_F(ChatNetworkFlowTest, AReconnectImportsAndShowsTheAccountItLinkedAgain)
{
    const ChatBridge first = linkPhone("+4915333333333");
    linkPhone("+4915444444444");
    ASSERT_EQ(network().bridges().size(), 2u);
    // The account to reconnect must not be the last in the list. If it were, a flow that simply
    // took the newest entry would pass the checks below.
    ASSERT_NE(network().bridges().back().id, first.id);
    // The phone was left with the second number, so it is set back to the first; the scan would
    // otherwise link the wrong account again.
    control("/_test/bridge/phone", {{"user_id", alice.userId}, {"number", "+4915333333333"}, {"chats", 2}});

    auto flow = open({QStringLiteral("reconnect"), first.bridgeId, first.phone});
    EXPECT_EQ(flow->phoneNumber(), *first.phone);
    EXPECT_EQ(eventsNamed("flow_started").at(0).second.value("is_reconnect"), true);
    EXPECT_EQ(eventsNamed("flow_started").at(0).second.value("entry_point"), "reconnect");
    flow->start();
    ASSERT_TRUE(reaches(*flow, Page::Qr));
    control("/_test/bridge/scan", {{"user_id", alice.userId}});
    ASSERT_TRUE(spinUntil([&] { return flow->page() == Page::Done; }, std::chrono::seconds(20)));
    // Linking the same number again renews its account and does not add a third one.
    EXPECT_EQ(network().bridges().size(), 2u);
    EXPECT_EQ(imported, std::vector<QString>{first.id});
    EXPECT_EQ(flow->accountLabel(), *first.phone);
}

TEST_F(ChatNetworkFlowTest, AMethodSwitchAbandonsTheRunningWait)
{
    auto flow = open();
    flow->start();
    ASSERT_TRUE(reaches(*flow, Page::Qr));
    // Switching before the wait is open would leave nothing to abandon, so the test first makes
    // sure that the request has been sent.
    ASSERT_TRUE(spinUntil([&] { return waitRequests() == 1; }));
    flow->switchMethod();
    ASSERT_TRUE(reaches(*flow, Page::PhonePage));
    // Pending callbacks get the chance to run here; without it the checks below could pass before
    // the old wait has answered.
    settle();
    // The old wait's failure is neither counted nor reported.
    EXPECT_EQ(flow->pollErrorCount(), 0);
    EXPECT_TRUE(eventsNamed("chat_network_connect_failed").empty());
    EXPECT_EQ(steps(), (std::vector<std::string>{"consent", "qr", "phone"}));
}

} // namespace
} // namespace pellum::test
