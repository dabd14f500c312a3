/*
 * Tests how the chat encryption status is derived from a fake backend, and how the scope, banner
 * and gate react to it. The table tests set backend flags up front and check one outcome, while
 * the others change flags midway and call settle() so that pending async work finishes before the
 * expectations run. Most banner and gate tests swap the open callback for one that records the
 * request and returns a future, which the test completes by hand to play the flow's result. Two
 * banner tests go through a real ChatEncryptionHost instead: one makes banners from QML, the other
 * runs a flow to its end.
 */
#include "features/chat/encryption/ChatEncryptionScope.h"

#include "core/async/Clock.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/encryption/ChatEncryptionFlow.h"
#include "features/chat/encryption/ChatEncryptionHost.h"
#include "tests/features/chat/ChatEncryptionFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>

namespace pellum::test {
namespace {

using chat::ChatEncryptionIntent;
using chat::ChatEncryptionStatus;

// One row of the status table. The name becomes part of the generated test name, so it must be
// unique within the table and hold only letters, digits and underscores.
struct StatusCase
{
    const char* name;
    bool initialized;
    bool failed;
    bool needsConfirmation;
    bool keyStored;
    bool keysReady;
    bool keyFoundOnLoad;
    bool coreVerified;
    ChatEncryptionStatus expected;
    //! What the device was recorded as; none when nothing was recorded.
    std::optional<bool> recorded;
};

class EncryptionStatusRules : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(EncryptionStatusRules, FollowTheServiceState)
{
    const StatusCase& c = GetParam();
    EncryptionRig rig;
    auto& b = *rig.backend;
    b.notifier.setValue(c.initialized);
    if (c.failed)
        b.notifier.setError(QStringLiteral("Encryption setup failed: engine_timeout"));
    b.needsConfirmation = c.needsConfirmation;
    if (c.keyStored)
        b.key = QStringLiteral("ABCD EFGH");
    b.keysReady = c.keysReady;
    b.keyFoundOnLoad = c.keyFoundOnLoad;
    b.coreVerified = c.coreVerified;

    // The rig's callback puts each registered property into rig.properties, which the last block
    // of this test inspects.
    const auto status = await(chat::readChatEncryptionStatus(b, rig.ports.registerProperty));

    EXPECT_EQ(status, c.expected);
    // This asks whether a value is expected, not whether it is true. The ready_core_says_no row
    // holds false, so it still enters this branch and needs one recorded false.
    if (c.recorded) {
        // ASSERT ends the test here on a wrong size, because front() on an empty vector is
        // undefined.
        ASSERT_EQ(b.recordedVerified.size(), 1u);
        EXPECT_EQ(b.recordedVerified.front(), *c.recorded);
    } else {
        EXPECT_TRUE(b.recordedVerified.empty());
    }
    // Loading registers no property at all. Any other status, failed included, must register
    // exactly one, holding its name.
    if (c.expected == ChatEncryptionStatus::loading) {
        EXPECT_TRUE(rig.properties.empty());
    } else {
        ASSERT_EQ(rig.properties.size(), 1u);
        EXPECT_EQ(rig.properties.front().first, "chat_encryption_status");
        EXPECT_EQ(rig.properties.front().second, chat::chatEncryptionStatusName(c.expected));
    }
}

// The rows show an order of precedence: loading, failed, setup, ready, then recovery. In
// start_failed the stored key and the ready keys are set too, yet failed wins. Keys found on load
// count as ready even with keysReady false: key_found_in_store and keys_elsewhere differ only in
// keyFoundOnLoad and give ready and recovery. The device is recorded only for those last two
// statuses, with the value of coreVerified.
INSTANTIATE_TEST_SUITE_P(
    Table, EncryptionStatusRules,
    ::testing::Values(
        StatusCase{"not_started", false, false, false, false, false, false, false, ChatEncryptionStatus::loading, {}},
        StatusCase{"start_failed", true, true, true, true, true, false, true, ChatEncryptionStatus::failed, {}},
        // The confirmation flag with a stored key wins even over ready keys.
        StatusCase{"unsaved_key", true, false, true, true, true, false, true, ChatEncryptionStatus::setup, {}},
        // The flag without a stored key falls through.
        StatusCase{"flag_without_key", true, false, true, false, true, false, true, ChatEncryptionStatus::ready, true},
        StatusCase{"ready_verified", true, false, false, true, true, false, true, ChatEncryptionStatus::ready, true},
        // A stored key does not make the device verified: only the core's answer does.
        StatusCase{"ready_core_says_no", true, false, false, true, true, false, false, ChatEncryptionStatus::ready,
                   false},
        StatusCase{"key_found_in_store", true, false, false, false, false, true, false, ChatEncryptionStatus::ready,
                   false},
        StatusCase{"keys_elsewhere", true, false, false, false, false, false, false, ChatEncryptionStatus::recovery,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed key load ends in recovery like the keys_elsewhere row, but records nothing about the
// device, since no answer was obtained. The empty callback also requires the read to work with no
// property reporter.
TEST(EncryptionStatus, AReadErrorGivesRecovery)
{
    EncryptionRig rig;
    rig.backend->notifier.setValue(true);
    rig.backend->failKeyLoad = true;
    EXPECT_EQ(await(chat::readChatEncryptionStatus(*rig.backend, {})), ChatEncryptionStatus::recovery);
    EXPECT_TRUE(rig.backend->recordedVerified.empty());
}

// Rig for tests that build a scope, banner or gate directly. The open callback captures this, so
// the rig must stay where it was built and outlive the object under test; declaring it first in
// each test ensures that.
struct ScopeRig : EncryptionRig
{
    ScopeRig()
    {
        // Starts in loading; a test that needs another status sets the notifier to true.
        backend->notifier.setValue(false);
        deps.backend = backend.get();
        deps.registerProperty = ports.registerProperty;
        // Each call adds one entry to both containers, so results[i] completes the future returned
        // for opened[i].
        deps.open = [this](QString surface, ChatEncryptionIntent intent) {
            opened.emplace_back(surface, intent);
            results.emplace_back();
            return results.back().future();
        };
    }
    chat::ChatEncryptionScope::Dependencies deps;
    std::vector<std::pair<QString, ChatEncryptionIntent>> opened;
    // A deque leaves existing elements in place when it grows at the end, so a completer whose
    // future is still pending is not moved by a later open.
    std::deque<Completer<std::optional<bool>>> results;
};

TEST(EncryptionScope, RebuildsOnlyWhenTheStatusChanges)
{
    ScopeRig rig;
    chat::ChatEncryptionScope scope(rig.deps);
    QSignalSpy rebuilt(&scope, &chat::ChatEncryptionScope::statusChanged);
    scope.start();
    settle();
    EXPECT_EQ(scope.status(), ChatEncryptionStatus::loading);
    // The first read ends in loading and emits nothing: a read alone is not a change.
    EXPECT_EQ(rebuilt.count(), 0);

    // Setting the flag announces nothing; the notify on the next line is what makes the scope read
    // again.
    rig.backend->keysReady = true;
    rig.backend->notifier.setAndNotify(true);
    settle();
    EXPECT_EQ(scope.status(), ChatEncryptionStatus::ready);
    EXPECT_EQ(rebuilt.count(), 1);

    // Two more announcements with the same outcome.
    rig.backend->notifier.setAndNotify(true);
    rig.backend->notifier.setAndNotify(true);
    settle();
    EXPECT_EQ(rebuilt.count(), 1);
}

TEST(EncryptionBanner, ShowsNothingWhileLoadingOrFailed)
{
    ScopeRig rig;
    chat::ChatEncryptionBanner banner(rig.deps);
    banner.start();
    settle();
    EXPECT_FALSE(banner.shown());
    rig.backend->notifier.setError(QStringLiteral("Encryption setup failed"));
    // The notifier's value turns true as well, so failed has to win over a started service here.
    rig.backend->notifier.setAndNotify(true);
    settle();
    EXPECT_EQ(banner.status(), ChatEncryptionStatus::failed);
    EXPECT_FALSE(banner.shown());
    EXPECT_TRUE(rig.opened.empty());
}

TEST(EncryptionBanner, OpensRecoveryByItselfOncePerLifetime)
{
    ScopeRig rig;
    // Started but without keys is enough for recovery, as in the keys_elsewhere row.
    rig.backend->notifier.setValue(true);
    chat::ChatEncryptionBanner banner(rig.deps);
    banner.start();
    settle();
    ASSERT_EQ(banner.status(), ChatEncryptionStatus::recovery);
    EXPECT_TRUE(banner.shown());
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_EQ(rig.opened[0].first, QStringLiteral("auto_opened"));
    EXPECT_EQ(rig.opened[0].second, ChatEncryptionIntent::recover);

    // Closed without success: the status is read again, still recovery after a detour.
    rig.results[0].complete(false);
    // Set after the completion but before settle(), and with no notify, so the ready status below
    // can only come from the read that the closed flow triggers.
    rig.backend->keysReady = true;
    settle();
    EXPECT_EQ(banner.status(), ChatEncryptionStatus::ready);
    // Going from ready back to recovery is a real status change, so a banner that opened on every
    // change would open a second time here.
    rig.backend->keysReady = false;
    rig.backend->notifier.setAndNotify(true);
    settle();
    EXPECT_EQ(banner.status(), ChatEncryptionStatus::recovery);
    EXPECT_EQ(rig.opened.size(), 1u) << "recovery again in the same banner opens nothing by itself";

    // A tap is not bound by the once-only rule, and its surface name differs from that of the
    // automatic opening.
    banner.tap();
    settle();
    ASSERT_EQ(rig.opened.size(), 2u);
    EXPECT_EQ(rig.opened[1].first, QStringLiteral("banner"));

    // A new banner may open it by itself again.
    chat::ChatEncryptionBanner next(rig.deps);
    next.start();
    settle();
    // Three in all: one automatic and one tapped from the first banner, one automatic from the new
    // one.
    EXPECT_EQ(rig.opened.size(), 3u);
}

TEST(EncryptionBanner, ATrueResultReloadsAndTellsOfTheVerifiedDevice)
{
    ScopeRig rig;
    rig.backend->notifier.setValue(true);
    rig.backend->needsConfirmation = true;
    rig.backend->key = QStringLiteral("ABCD");
    chat::ChatEncryptionBanner banner(rig.deps);
    QSignalSpy verified(&banner, &chat::ChatEncryptionScope::verified);
    banner.start();
    settle();
    ASSERT_EQ(banner.status(), ChatEncryptionStatus::setup);
    EXPECT_TRUE(rig.opened.empty()) << "set-up is never opened by itself";
    banner.tap();
    settle();
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_EQ(rig.opened[0].second, ChatEncryptionIntent::setup);

    // The flag has to be cleared before the result arrives. With the key still stored, the flag
    // would win over the ready keys and the new read would give setup again.
    rig.backend->needsConfirmation = false;
    rig.backend->keysReady = true;
    rig.results[0].complete(true);
    settle();
    EXPECT_EQ(banner.status(), ChatEncryptionStatus::ready);
    EXPECT_FALSE(banner.shown());
    EXPECT_EQ(verified.count(), 1);
}

// A banner that QML makes works over the encryption host its engine was given; made in an
// engine given none, it stays loading.
TEST(EncryptionBanner, OneQmlMakesWorksOverTheHostItsEngineWasGiven)
{
    EncryptionRig rig;
    rig.backend->notifier.setValue(true);
    rig.backend->keysReady = true;
    // Declared before the engines and the banners, so it is destroyed after them.
    chat::ChatEncryptionHost host(rig.ports);
    QQmlEngine given;
    ui::QmlProgramObjects::provide(given, &host);
    QQmlEngine none;
    // Builds a banner in the given engine from inline QML. Both banners come from the same source,
    // so the provided host is the only difference between them.
    const auto make = [](QQmlEngine& engine) {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import Pellum.Features.Chat\nChatEncryptionBannerState {}", QUrl());
        // The caller owns what create() returns, so the banner goes straight into a unique_ptr. A
        // failed creation gives null here.
        std::unique_ptr<chat::ChatEncryptionBanner> banner(qobject_cast<chat::ChatEncryptionBanner*>(component.create()));
        // ASSERT cannot be used in a lambda that returns a value, so this only reports the
        // component's error; the ASSERT after both calls stops the test.
        EXPECT_TRUE(banner) << component.errorString().toStdString();
        return banner;
    };
    const auto over = make(given);
    const auto without = make(none);
    ASSERT_TRUE(over && without);
    over->start();
    without->start();
    settle();
    EXPECT_EQ(over->status(), ChatEncryptionStatus::ready);
    EXPECT_EQ(without->status(), ChatEncryptionStatus::loading);
}

// The chat set-up opens the flow itself, not through the banner: the banner already on
// the chat list learns from the flow's end that the key was confirmed.
TEST(EncryptionBanner, AKeyConfirmedInAFlowOpenedElsewhereEndsTheBannersSetUp)
{
    using namespace std::chrono_literals;
    async::FakeClock clock;
    EncryptionRig rig;
    rig.backend->notifier.setValue(true);
    rig.backend->needsConfirmation = true;
    rig.backend->key = QStringLiteral("ABCD EFGH JKLM NPQR STUV WXYZ 2345 6789 abcd efgh jkmn pqrs");
    // With keys ready from the start, only the confirmation flag and the stored key hold the
    // status at setup. Once the flag is cleared, the next read gives ready.
    rig.backend->keysReady = true;
    chat::ChatEncryptionHost host(rig.ports);
    // The banner takes its dependencies from the host, which is how the end of a flow it did not
    // open can reach it.
    chat::ChatEncryptionBanner banner(host.scopeDependencies());
    banner.start();
    settle();
    ASSERT_EQ(banner.status(), ChatEncryptionStatus::setup);
    ASSERT_TRUE(banner.shown());

    const Future<std::optional<bool>> ended = host.openFlow(QStringLiteral("chat_setup"), ChatEncryptionIntent::setup);
    chat::ChatEncryptionFlow* flow = host.flow();
    ASSERT_NE(flow, nullptr);
    flow->goTo(chat::ChatEncryptionFlow::SaveKey);
    flow->confirmSaved();
    // Passes eight seconds of fake time, 8 x 1000 ms, between confirming the save and answering,
    // without any real waiting.
    for (int second = 0; second < 8; ++second)
        clock.advance(1000ms);
    flow->answerConfirm(true);
    settle();

    ASSERT_TRUE(ended.isReady());
    EXPECT_EQ(ended.result(), std::optional<bool>(true));
    // The test never clears this flag itself, so the flow must have done it.
    EXPECT_FALSE(rig.backend->needsConfirmation);
    EXPECT_EQ(banner.status(), ChatEncryptionStatus::ready);
    EXPECT_FALSE(banner.shown());
    ASSERT_FALSE(rig.properties.empty());
    EXPECT_EQ(rig.properties.back(), (std::pair<std::string, std::string>{"chat_encryption_status", "ready"}));

    // A flow closed without success changes nothing and reads the same status again.
    const auto reads = rig.properties.size();
    const Future<std::optional<bool>> again = host.openFlow(QStringLiteral("banner"), ChatEncryptionIntent::recover);
    ASSERT_NE(host.flow(), nullptr);
    host.flow()->close(false);
    settle();
    ASSERT_TRUE(again.isReady());
    EXPECT_EQ(again.result(), std::optional<bool>(false));
    // The status stays ready, so it cannot show that a read took place. The grown property list
    // does, because a read that ends in ready registers one.
    EXPECT_GT(rig.properties.size(), reads);
    EXPECT_EQ(banner.status(), ChatEncryptionStatus::ready);
}

TEST(EncryptionBanner, ANoneResultShowsNoSuccess)
{
    ScopeRig rig;
    rig.backend->notifier.setValue(true);
    chat::ChatEncryptionBanner banner(rig.deps);
    QSignalSpy verified(&banner, &chat::ChatEncryptionScope::verified);
    banner.start();
    settle();
    ASSERT_EQ(rig.results.size(), 1u);
    // The banner opened recovery by itself, which supplies results[0]. An empty optional is
    // neither true nor false, and only a true result may emit verified.
    rig.results[0].complete(std::nullopt);
    settle();
    EXPECT_EQ(verified.count(), 0);
}

// One row of the gate table: the status to bring about, whether the key is required, and what the
// gate must then show.
struct GateCase
{
    const char* name;
    ChatEncryptionStatus status;
    bool requireKey;
    chat::ChatEncryptionGate::Shown shown;
};

class EncryptionGateShows : public ::testing::TestWithParam<GateCase>
{
};

TEST_P(EncryptionGateShows, ByStatusAndRequireKey)
{
    const GateCase& c = GetParam();
    ScopeRig rig;
    auto& b = *rig.backend;
    // Works backwards from the wanted status to backend flags that produce it. Recovery has no
    // branch of its own: it is what remains when the service has started and no other flag is set.
    b.notifier.setValue(c.status != ChatEncryptionStatus::loading);
    if (c.status == ChatEncryptionStatus::failed)
        b.notifier.setError(QStringLiteral("failed"));
    if (c.status == ChatEncryptionStatus::setup) {
        b.needsConfirmation = true;
        b.key = QStringLiteral("ABCD");
    }
    b.keysReady = c.status == ChatEncryptionStatus::ready;
    chat::ChatEncryptionGate gate(rig.deps);
    gate.setRequireKey(c.requireKey);
    gate.start();
    settle();
    // Confirms that the flags gave the wanted status, so that a mismatch in shown() below points
    // at the gate and not at this set-up.
    ASSERT_EQ(gate.status(), c.status);
    EXPECT_EQ(gate.shown(), c.shown);
}

using Shown = chat::ChatEncryptionGate::Shown;
// Requiring the key matters in recovery: those two rows differ only in that flag and show the key
// card or the child. Set-up shows its card even when the key is not required, and a failed service
// still shows the child.
INSTANTIATE_TEST_SUITE_P(
    Table, EncryptionGateShows,
    ::testing::Values(GateCase{"loading", ChatEncryptionStatus::loading, true, Shown::Spinner},
                      GateCase{"setup", ChatEncryptionStatus::setup, false, Shown::SetupCard},
                      GateCase{"recovery_key_required", ChatEncryptionStatus::recovery, true, Shown::KeyCard},
                      GateCase{"recovery_key_not_required", ChatEncryptionStatus::recovery, false, Shown::Child},
                      GateCase{"ready", ChatEncryptionStatus::ready, true, Shown::Child},
                      GateCase{"failed", ChatEncryptionStatus::failed, true, Shown::Child}),
    [](const auto& info) { return std::string(info.param.name); });

// In the same recovery status where a banner opens the flow unasked, the gate waits for its card
// to be used.
TEST(EncryptionGate, TheKeyCardOpensRecoveryFromTheSettingsGate)
{
    ScopeRig rig;
    rig.backend->notifier.setValue(true);
    chat::ChatEncryptionGate gate(rig.deps);
    gate.setRequireKey(true);
    QSignalSpy verified(&gate, &chat::ChatEncryptionScope::verified);
    gate.start();
    settle();
    ASSERT_EQ(gate.shown(), Shown::KeyCard);
    EXPECT_TRUE(rig.opened.empty()) << "the gate never opens by itself";
    gate.openFromCard();
    settle();
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_EQ(rig.opened[0].first, QStringLiteral("settings_gate"));
    EXPECT_EQ(rig.opened[0].second, ChatEncryptionIntent::recover);
    // Ready keys must be in place before the true result triggers the new read, or the gate would
    // stay on the key card.
    rig.backend->keysReady = true;
    rig.results[0].complete(true);
    settle();
    EXPECT_EQ(gate.shown(), Shown::Child);
    EXPECT_EQ(verified.count(), 1);
}

} // namespace
} // namespace pellum::test
