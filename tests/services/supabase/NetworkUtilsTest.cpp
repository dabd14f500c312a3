/*
 * Drives NetworkUtils with a scripted connectivity source and checks what isConnected() returns
 * and which connectionChanged values are sent. Table rows share one path: set the starting kinds,
 * connect a listener, initialize, replay the events, settle, compare. Separate tests cover a
 * failing check, a repeated initialize and the real platform source.
 */
#include "core/network/FakeConnectivitySource.h"
#include "core/network/NetworkUtils.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using network::ConnectionKind;
using network::FakeConnectivitySource;
using network::NetworkUtils;

struct Case
{
    const char* name;
    std::vector<ConnectionKind> atStart;
    std::vector<std::vector<ConnectionKind>> events;
    bool connected;
    std::vector<bool> sent;
};

class NetworkUtilsTable : public ::testing::TestWithParam<Case>
{
};

TEST_P(NetworkUtilsTable, MapsFirstKindAndSendsChangesOnly)
{
    const Case& c = GetParam();
    auto source = std::make_shared<FakeConnectivitySource>();
    // The starting kinds have to be in place before initialize(), which runs the first check
    // against them.
    source->kinds = c.atStart;
    NetworkUtils utils(source);
    std::vector<bool> sent;
    // Connected before initialize() because the first check can already send: WifiAtStart expects
    // one true without any event.
    QObject::connect(&utils, &NetworkUtils::connectionChanged, [&](bool v) { sent.push_back(v); });
    await(utils.initialize());
    for (const auto& e : c.events)
        source->emitChange(e);
    settle();
    EXPECT_EQ(utils.isConnected(), c.connected);
    EXPECT_EQ(sent, c.sent);
}

using K = ConnectionKind;
// The first kind in a list decides. NoneFirstIsOffline starts on wifi and sends true, then {none,
// wifi} reads as offline and sends false. A repeated ethernet adds no second true.
INSTANTIATE_TEST_SUITE_P(
    Connectivity, NetworkUtilsTable,
    ::testing::Values(Case{"NoneAtStart", {K::none}, {}, false, {}},
                      Case{"WifiAtStart", {K::wifi}, {}, true, {true}},
                      Case{"EmptyListIsNone", {}, {}, false, {}},
                      Case{"SameKindTwice", {K::none}, {{K::ethernet}, {K::ethernet}}, true, {true}},
                      Case{"NoneFirstIsOffline", {K::wifi}, {{K::none, K::wifi}}, false, {true, false}},
                      Case{"NoneAfterWorkingKindIsOnline", {K::none}, {{K::wifi, K::none}}, true, {true}},
                      Case{"UnknownKindCountsAsConnected", {K::other}, {}, true, {true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkUtils, FailedCheckSendsFalseEvenWhenUnchanged)
{
    auto source = std::make_shared<FakeConnectivitySource>();
    NetworkUtils utils(source);
    std::vector<bool> sent;
    QObject::connect(&utils, &NetworkUtils::connectionChanged, [&](bool v) { sent.push_back(v); });
    source->failure = std::make_exception_ptr(RecoverableError("platform down"));
    EXPECT_FALSE(await(utils.checkConnectivity()));
    settle();
    // The state is false before the check, so an ordinary result of false would send nothing; a
    // failed check sends it anyway.
    EXPECT_EQ(sent, std::vector<bool>{false});
}

TEST(NetworkUtils, SecondInitializeOnlyLogs)
{
    auto source = std::make_shared<FakeConnectivitySource>();
    NetworkUtils utils(source);
    await(utils.initialize());
    EXPECT_TRUE(utils.isInitialized());
    EXPECT_TRUE(source->hasHandler());
    LogCapture logs;
    await(utils.initialize());
    // Still one check after two calls: the second initialize() returns without asking the source
    // again.
    EXPECT_EQ(source->checks, 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("NetworkUtils already initialized")));
}

TEST(NetworkUtils, PlatformSourceAnswersWithoutFailing)
{
    // In a container there may be no connectivity backend; that counts as connected.
    const std::unique_ptr<NetworkUtils> utils = NetworkUtils::platform();
    await(utils->initialize());
    EXPECT_TRUE(utils->isInitialized());
}

} // namespace
} // namespace pellum::test
