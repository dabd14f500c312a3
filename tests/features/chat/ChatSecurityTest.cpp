// What the chat security list makes of the user's devices (names, platform glyphs, the
// current one, the viewed event), the recovery key's mask, and the key's copy, which
// leaves the clipboard after a minute unless something else was copied since.
#include "core/async/Clock.h"
#include "corelink/crypto/CryptoRecords.h"
#include "features/chat/encryption/ChatDeviceRows.h"
#include "features/chat/encryption/ChatSecurityState.h"
#include "features/chat/encryption/RecoveryKeyCopy.h"
#include "tests/features/chat/ChatEncryptionFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace chat_security_test {

using chat::ChatDeviceRow;

TEST(ChatDeviceRowsTest, TheDisplayNamesEndingNamesThePlatformAndLeavesTheName)
{
    struct Case
    {
        std::optional<std::string> displayName;
        QString name;
        QString platform;
        QString iconName;
        int glyph;
    };
    // Only a bracketed word at the very end counts as the platform, so "Old (Linux) phone" keeps
    // its whole name and gets no platform. The spaces before the bracket go too, whether there are
    // two, as in "Ada's laptop  (macOS)", or none, as in "Pixel(Android)". An unlisted word such
    // as Solaris still becomes the platform in lower case, but takes the general icon. An empty
    // name stays empty; only an absent one falls back to the device id.
    const Case cases[] = {
        {"Ada's laptop  (macOS)", QStringLiteral("Ada's laptop"), QStringLiteral("macos"), QStringLiteral("computer"),
         57345},
        {"Pixel(Android)", QStringLiteral("Pixel"), QStringLiteral("android"), QStringLiteral("smartphone"), 57589},
        {"Work (iOS)", QStringLiteral("Work"), QStringLiteral("ios"), QStringLiteral("smartphone"), 57589},
        {"Desk (Windows)", QStringLiteral("Desk"), QStringLiteral("windows"), QStringLiteral("computer"), 57345},
        {"Box (Solaris)", QStringLiteral("Box"), QStringLiteral("solaris"), QStringLiteral("devices"), 57443},
        {"Pellum desktop", QStringLiteral("Pellum desktop"), QString(), QStringLiteral("devices"), 57443},
        {"Old (Linux) phone", QStringLiteral("Old (Linux) phone"), QString(), QStringLiteral("devices"), 57443},
        {"", QString(), QString(), QStringLiteral("devices"), 57443},
        {std::nullopt, QStringLiteral("DEVICEID1"), QString(), QStringLiteral("devices"), 57443},
    };
    for (const Case& c : cases) {
        const ChatDeviceRow row = chat::chatDeviceRow(deviceOf("DEVICEID1", c.displayName), std::nullopt);
        // An absent name cannot be streamed as it is, so a failure in that case is labelled
        // "(none)".
        const std::string label = c.displayName.value_or("(none)");
        EXPECT_EQ(row.name, c.name) << label;
        EXPECT_EQ(row.platform, c.platform) << label;
        EXPECT_EQ(row.iconName, c.iconName) << label;
        EXPECT_EQ(row.glyph, c.glyph) << label;
        EXPECT_EQ(row.deviceId, QStringLiteral("DEVICEID1")) << label;
    }
}

TEST(ChatDeviceRowsTest, TheViewedEventCountsTheUnverifiedAndTellsOfTheCurrentDeviceOnlyWhenListed)
{
    // A carries the first flag, B the second and C neither, so a row that heeded only one of the
    // flags would fail for A or B.
    const std::vector<corelink::crypto::DeviceInfo> devices
        = {deviceOf("A", "Laptop (macOS)", true), deviceOf("B", "Phone (Android)", false, true), deviceOf("C")};
    const QList<ChatDeviceRow> rows = chat::chatDeviceRows(devices, QStringLiteral("B"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ((std::vector<bool>{rows[0].verified, rows[1].verified, rows[2].verified}),
              (std::vector<bool>{true, true, false}))
        << "either flag verifies";
    EXPECT_EQ((std::vector<bool>{rows[0].current, rows[1].current, rows[2].current}),
              (std::vector<bool>{false, true, false}));
    EXPECT_EQ(chat::chatDevicesViewedProperties(rows),
              (analytics::AnalyticsProperties{
                  {"device_count", 3}, {"unverified_count", 1}, {"is_current_verified", true}}));

    // With C as the current device the property is there and false, which is a different answer
    // from leaving it out.
    EXPECT_EQ(chat::chatDevicesViewedProperties(chat::chatDeviceRows(devices, QStringLiteral("C")))
                  .value("is_current_verified"),
              false);
    // No current id and an id that matches no row are treated alike: the property is left out,
    // since there is no row to take its value from.
    for (const std::optional<QString>& current : {std::optional<QString>(), std::optional<QString>("Z")}) {
        EXPECT_FALSE(chat::chatDevicesViewedProperties(chat::chatDeviceRows(devices, current))
                         .contains("is_current_verified"));
    }
    EXPECT_EQ(chat::chatDevicesViewedProperties({}),
              (analytics::AnalyticsProperties{{"device_count", 0}, {"unverified_count", 0}}));
}

TEST(ChatDeviceRowsTest, AStandardKeyIsMaskedOneBulletForEachShownCharacter)
{
    QStringList groups;
    // The remainder keeps the number to one digit, so groups 10 and 11 are four characters long
    // like the others. Twelve groups of 4 and the 11 spaces between them make 48 + 11 = 59.
    for (int i = 0; i < 12; ++i)
        groups << QStringLiteral("Ab%1d").arg(i % 10);
    const QString key = groups.join(QLatin1Char(' '));
    ASSERT_EQ(key.size(), 59);
    const QString mask = chat::maskedRecoveryKey(key);
    EXPECT_EQ(mask, QString(59, QChar(0x2022)));
    EXPECT_EQ(chat::maskedRecoveryKey(QString()), QString());
}

// The copier gets only the clipboard, and time moves when a test advances the clock, so no test
// waits a real minute. The clipboard is shared, so it can still be read after a copier is gone.
class RecoveryKeyCopyTest : public ::testing::Test
{
protected:
    const QString key = QStringLiteral("EsTc 1234 abcd");
    async::FakeClock clock;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
};

TEST_F(RecoveryKeyCopyTest, TheCopiedKeyIsASecretAndLeavesTheClipboardAfterAMinute)
{
    chat::RecoveryKeyCopy copier(clipboard);
    ASSERT_TRUE(copier.copy(key));
    EXPECT_EQ(clipboard->content, key) << "the shown key itself, with its spaces";
    EXPECT_TRUE(clipboard->secret);
    // The two steps pin the limit: at 59 seconds the key is still there, at 60 it is gone.
    clock.advance(std::chrono::seconds(59));
    EXPECT_EQ(clipboard->content, key);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(clipboard->content, QString());
}

TEST_F(RecoveryKeyCopyTest, SomethingCopiedSinceStaysAndACopyAgainWaitsAfresh)
{
    {
        chat::RecoveryKeyCopy copier(clipboard);
        copier.copy(key);
        // This replaces the key before the minute ends, so the clearing has to look at what the
        // clipboard holds instead of emptying it blindly.
        clipboard->setText(QStringLiteral("a note"));
        clock.advance(std::chrono::seconds(60));
        EXPECT_EQ(clipboard->content, QStringLiteral("a note"));
    }
    {
        chat::RecoveryKeyCopy copier(clipboard);
        copier.copy(key);
        clock.advance(std::chrono::seconds(30));
        // The copies are made at 0 and 30 seconds. The check at 60 would fail if the first copy's
        // timer were still in force; the key goes at 90, a full minute after the second copy.
        copier.copy(key);
        clock.advance(std::chrono::seconds(30));
        EXPECT_EQ(clipboard->content, key) << "the second copy's minute is not over";
        clock.advance(std::chrono::seconds(30));
        EXPECT_EQ(clipboard->content, QString());
    }
    {
        auto copier = std::make_unique<chat::RecoveryKeyCopy>(clipboard);
        copier->copy(key);
        // The copier dies with its minute still running. The content is read only after 60
        // seconds, so the test accepts a clearing at destruction as well as one when the time is
        // up.
        copier.reset();
        clock.advance(std::chrono::seconds(60));
        EXPECT_EQ(clipboard->content, QString()) << "closing the screen does not leave the key behind";
    }
    // Without a clipboard the copy reports false, which lets the caller know that nothing was
    // copied.
    EXPECT_FALSE(chat::RecoveryKeyCopy(nullptr).copy(key));
}

// Joins the fake backend, ports and clipboard into what a security state needs. The dependencies
// hold a plain pointer to the backend and a lambda that captures this, so a rig must outlive the
// states it makes and must not be copied or moved. The tests keep to this by declaring the rig
// before the state.
struct SecurityRig : EncryptionRig
{
    SecurityRig()
    {
        backend->notifier.setValue(true);
        backend->keysReady = true;
        backend->key = QStringLiteral("EsTc 1234 abcd");
        // One verified and one unverified device, so the expected counts of 2 and 1 cannot be
        // mistaken for each other.
        backend->devices = {deviceOf("THISDEVICE", "Pellum (Linux)", true), deviceOf("PHONE", "Pixel (Android)")};
        deps.backend = backend.get();
        deps.registerProperty = ports.registerProperty;
        // Stands in for the encryption flow: it notes how it was asked, adds a third device and
        // finishes at once with true. The added device makes a later read of the list visible, as
        // the size goes from 2 to 3.
        deps.open = [this](QString surface, chat::ChatEncryptionIntent intent) {
            opened.emplace_back(surface, intent);
            backend->devices.push_back(deviceOf("TABLET"));
            return Future<std::optional<bool>>::ready(true);
        };
    }
    chat::ChatSecurityState make() { return {deps, {clipboard, ports.track}}; }

    chat::ChatEncryptionScope::Dependencies deps;
    std::vector<std::pair<QString, chat::ChatEncryptionIntent>> opened;
};

TEST(ChatSecurityStateTest, OpeningListsTheDevicesAndReportsThemOnceAndAFailedReadKeepsTheList)
{
    SecurityRig rig;
    auto state = rig.make();
    state.open();
    // The list arrives some time after open() returns, so the test turns the event loop until both
    // devices are there.
    ASSERT_TRUE(spinUntil([&] { return state.devices().size() == 2; }));
    EXPECT_EQ(state.devices()[0].name, QStringLiteral("Pellum"));
    EXPECT_TRUE(state.devices()[0].current);
    EXPECT_EQ(state.deviceRows()[1].toMap().value(QStringLiteral("iconName")), QStringLiteral("smartphone"));
    ASSERT_EQ(rig.named("chat_devices_viewed").size(), 1u);
    EXPECT_EQ(rig.named("chat_devices_viewed")[0].second,
              (analytics::AnalyticsProperties{
                  {"device_count", 2}, {"unverified_count", 1}, {"is_current_verified", true}}));

    LogCapture log;
    rig.backend->failDevices = true;
    await(state.loadDevices(true));
    EXPECT_EQ(state.devices().size(), 2) << "the list stays as it was";
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("CHAT SECURITY: device list failed")));
    EXPECT_EQ(rig.named("chat_devices_viewed").size(), 1u);

    rig.backend->failDevices = false;
    rig.backend->user.reset();
    // Forgets the calls made by the earlier loads, so that any entry found below comes from the
    // load without a user.
    rig.backend->calls.clear();
    await(state.loadDevices(true));
    EXPECT_TRUE(rig.backend->calls.empty()) << "without a chat user nothing is asked";
}

TEST(ChatSecurityStateTest, TheKeyIsMaskedUntilRevealedAndTheCopyTakesTheRealKey)
{
    SecurityRig rig;
    auto state = rig.make();
    EXPECT_TRUE(state.keyHidden());
    // The mask covers the spaces too: 4 + 1 + 4 + 1 + 4 = 14 bullets.
    EXPECT_EQ(state.shownKey(), QString(14, QChar(0x2022)));
    state.toggleKey();
    EXPECT_EQ(state.shownKey(), QStringLiteral("EsTc 1234 abcd"));
    // Hiding the key again before the copy below matters: the copy then happens while only the
    // mask is shown.
    state.toggleKey();
    EXPECT_TRUE(state.keyHidden());
    ASSERT_EQ(rig.named("recovery_key_revealed").size(), 1u) << "hiding again tracks nothing";
    EXPECT_EQ(rig.named("recovery_key_revealed")[0].second, (analytics::AnalyticsProperties{{"surface", "settings"}}));

    EXPECT_TRUE(state.copyKey());
    EXPECT_EQ(rig.clipboard->content, QStringLiteral("EsTc 1234 abcd")) << "never the mask";
    EXPECT_TRUE(rig.clipboard->secret);
    EXPECT_EQ(rig.named("recovery_key_copied").size(), 1u);

    // The key vanishes after the state was built and had shown it, so the state has to ask the
    // backend again and not rely on a value it kept. The refused copy adds no event, and the count
    // stays at 1.
    rig.backend->key.reset();
    EXPECT_EQ(state.shownKey(), QString());
    EXPECT_FALSE(state.copyKey());
    EXPECT_EQ(rig.named("recovery_key_copied").size(), 1u);
}

TEST(ChatSecurityStateTest, VerifyingTheRecoveryKeyOpensTheRestoreFlowThenReadsTheDevicesWithoutReporting)
{
    SecurityRig rig;
    auto state = rig.make();
    state.open();
    // The first load must be over before the recovery starts; otherwise its two devices and its
    // report could not be told from those of the second read.
    ASSERT_TRUE(spinUntil([&] { return state.devices().size() == 2; }));
    await(state.runRecovery());
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_EQ(rig.opened[0].first, QStringLiteral("settings_restore"));
    EXPECT_EQ(rig.opened[0].second, chat::ChatEncryptionIntent::recover);
    // The two devices of the first load and the one the flow added; the single viewed event is
    // still the one from open().
    EXPECT_EQ(state.devices().size(), 3);
    EXPECT_EQ(rig.named("chat_devices_viewed").size(), 1u);
}

} // namespace chat_security_test
} // namespace pellum::test
