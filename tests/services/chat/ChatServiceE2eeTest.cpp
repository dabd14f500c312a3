// The chat service's encryption side against the stand-in core's scripted crypto account.
#include "corelink/NativeCoreApi.h"
#include "corelink/NativeCoreException.h"
#include "corelink/NativeCoreFunctionId.h"
#include "services/chat/data/tables/ChatSettingsDataAccess.h"
#include "services/chat/service/ChatEncryption.h"
#include "services/chat/service/ChatSync.h"
#include "services/chat/service/ChatVerificationRelay.h"
#include "tests/corelink/CoreLinkFixture.h"
#include "tests/corelink/ModuleControl.h"
#include "tests/services/chat/ChatServiceFixture.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QFile>

namespace pellum::test {
namespace {

using namespace chat;
using namespace corelink::crypto;
using corelink::NativeCoreFunctionId;

// Letters and digits only; the stand-in opens the backup with exactly these.
const std::string kServerKey = "EsTc1234abcdEFGH5678ijklMNOP9abcdefgHJKLmnopqrst";
// The display form of the same key: twelve groups of four with eleven spaces between them, 48 + 11
// = 59 characters. The two constants must be changed together.
const QString kServerKeyGrouped = QStringLiteral("EsTc 1234 abcd EFGH 5678 ijkl MNOP 9abc defg HJKL mnop qrst");

// Runs a service with encryption switched on against a scripted account, and records what the
// service reports outward: device records, notifications, analytics events, stored secrets and log
// lines. Tests set the account's state through ModuleControl first and then start encryption,
// either alone with startE2ee() or as part of service->initialize().
class ChatServiceE2eeTest : public ChatServiceTest
{
protected:
    // The order matters: the repository must be initialized before its user id can be read, the
    // account is scripted under that id, and the extra dependencies are set before buildService()
    // makes the service. The notifier connected last belongs to the service built here, so a test
    // that builds another one must connect again before it relies on the count.
    void SetUp() override
    {
        ChatServiceTest::SetUp();
        await(repository->initialize(), std::chrono::seconds(20));
        user = repository->userId()->toStdString();
        // The account starts with neither vault nor backup on the server and without a key, so a
        // first start has to make them. The third flag lets a reset go through; the reset test
        // sets it to false to get the unsupported answer.
        ModuleControl::setAccount(user, false, false, true, std::nullopt);
        ModuleControl::addDevice(user, "PHONE", "Pellum (iOS)", true, true);
        moreDependencies = [this](ChatService::Dependencies& deps) {
            deps.startsEncryption = true;
            deps.setDeviceVerified = [this](bool verified) { deviceRecords.push_back(verified); };
        };
        buildService();
        QObject::connect(&service->encryption().e2eeInitialized(), &E2eeInitializedNotifier::valueChanged,
                         [this](bool) { ++notified; });
    }

    // Starts encryption directly, without the sync start. A start that fails does not throw here:
    // its text is found in e2eeInitialized().error(), so tests have to look there.
    void startE2ee() { await(service->encryption().initializeE2EE(), std::chrono::seconds(10)); }

    // Counts the recorded failure events with this reason. The conditional operator binds more
    // loosely than == and &&, so the whole condition picks 1 or 0 for each event.
    int syncFailures(const std::string& reason) const
    {
        int n = 0;
        for (const auto& [name, props] : tracked)
            n += name == "chat_sync_failed" && props.value("reason") == analytics::AnalyticsValue(reason) ? 1 : 0;
        return n;
    }
    // Reads the secret store itself, not the service's copy in memory. Writes are queued, so await
    // local->writesSettled() first or the answer may be an older state.
    std::optional<QString> storedSecret() const
    {
        auto it = secrets.values.find(QString::fromLatin1(ChatSettingsDataAccess::kRecoveryKey));
        return it == secrets.values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    // Counts the core calls of this name recorded since the last control.clearCalls(). A test that
    // expects zero after an earlier start has to clear them first.
    std::size_t calls(const std::string& name) const { return coreCalls(name).size(); }
    //! A line of the chat service with \a part was logged (errors carry their detail after it).
    bool logged(const QString& part) const { return logs.countIn(QStringLiteral("services.chat.service"), part) > 0; }

    std::string user;
    // One entry for each time the service records its device's verified state. Comparing the whole
    // vector checks the value and the number of calls together.
    std::vector<bool> deviceRecords;
    // Grows with each valueChanged signal, whatever value it carries, so it counts finished
    // changes and not only flips from false to true.
    int notified = 0;
    LogCapture logs;
};

TEST_F(ChatServiceE2eeTest, RecoveryKeyDisplayForm)
{
    const QString grouped = kServerKeyGrouped;
    // One character short and one too long: the neighbours of the only length that gets grouped.
    const QString key47 = QString::fromStdString(kServerKey).left(47);
    const QString key49 = QString::fromStdString(kServerKey) + QStringLiteral("Z");
    // The first five rows leave exactly 48 letters and digits once everything else is dropped, and
    // come out grouped. The last five do not, and must come back untouched with their separators:
    // 47 characters with a hyphen after the 20th keep that hyphen, and blanks stay blanks.
    struct Case
    {
        QString input;
        QString expected;
    } cases[] = {
        {QString::fromStdString(kServerKey), grouped},
        {grouped, grouped},
        {QStringLiteral("EsTc-1234-abcd-EFGH-5678-ijkl-MNOP-9abc-defg-HJKL-mnop-qrst"), grouped},
        {QStringLiteral(" EsTc1234abcdEFGH5678ijkl\nMNOP9abcdefgHJKLmnopqrst\r\n"), grouped},
        {QStringLiteral("EsTc  1234\tabcd.EFGH_5678ijklMNOP9abcdefgHJKLmnopqrst"), grouped},
        {key47, key47},
        {key47.left(20) + QStringLiteral("-") + key47.mid(20), key47.left(20) + QStringLiteral("-") + key47.mid(20)},
        {key49, key49},
        {QStringLiteral("  "), QStringLiteral("  ")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatEncryption::formatRecoveryKey(c.input), c.expected) << c.input.toStdString();
}

// Covers the whole path from service->initialize() to a stored key. The account holds nothing, so
// the start must create the vault, keep its key in memory and in the secret store, and ask the
// user to confirm having saved it.
TEST_F(ChatServiceE2eeTest, FirstStartOnAFreshAccountMakesAVaultAndFlagsItsKey)
{
    await(service->initialize(), std::chrono::seconds(20));
    // The sync start runs the encryption start through its port.
    ASSERT_TRUE(spinUntil([&] { return service->encryption().e2eeReady().isReady(); }));
    EXPECT_TRUE(service->encryption().e2eeInitialized().value());
    EXPECT_FALSE(service->encryption().e2eeInitialized().error().has_value());
    EXPECT_EQ(calls("setupSecretStorage"), 1u);
    // The argument says whether an existing identity is to be reset. A first start passes false; a
    // reset passes true.
    EXPECT_EQ(coreCalls("setupSecretStorage")[0].args, std::vector<std::string>{"false"});
    const auto key = service->encryption().recoveryKey();
    ASSERT_TRUE(key.has_value());
    // 48 characters and 11 spaces: the new key is already in display form, so formatting it once
    // more must change nothing.
    EXPECT_EQ(key->size(), 59);
    EXPECT_EQ(ChatEncryption::formatRecoveryKey(*key), *key);
    EXPECT_TRUE(service->encryption().recoveryKeyNeedsConfirmation());
    EXPECT_TRUE(service->encryption().localKeysReady());
    EXPECT_TRUE(service->encryption().hasSecretStorage());
    await(local->writesSettled());
    EXPECT_EQ(storedSecret(), key);
    EXPECT_TRUE(logs.contains("CHAT: E2EE: Generating new secret storage vault..."));
    EXPECT_TRUE(logs.contains("CHAT: E2EE: New secret storage vault generated successfully."));
    EXPECT_GE(notified, 1);
}

// Simulates a restart by building the repository and the service anew over the same stored data.
// The confirmation must survive it, and the second start must find the key instead of making
// another.
TEST_F(ChatServiceE2eeTest, AConfirmedKeyStaysConfirmedAfterARestart)
{
    startE2ee();
    const auto key = service->encryption().recoveryKey();
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(service->encryption().recoveryKeyNeedsConfirmation());
    // The user confirmed having saved it.
    service->encryption().setRecoveryKeyNeedsConfirmation(false);
    // Both the key and the cleared flag are written through a queue. Without this wait the new
    // store could read the state from before the confirmation.
    await(local->writesSettled());

    // The next run: the store read afresh, the service made again.
    buildRepository();
    await(repository->initialize(), std::chrono::seconds(20));
    buildService();
    // Checked before encryption starts, so the value can only come from the store; the check after
    // the start shows that the start does not raise the flag again.
    EXPECT_FALSE(service->encryption().recoveryKeyNeedsConfirmation());
    // Forgets the setupSecretStorage call of the first run, so the zero expected below speaks of
    // the second run alone.
    control.clearCalls();
    startE2ee();
    EXPECT_FALSE(service->encryption().e2eeInitialized().error().has_value());
    EXPECT_EQ(calls("setupSecretStorage"), 0u) << "a restart makes no new vault";
    EXPECT_EQ(service->encryption().recoveryKey(), key);
    EXPECT_FALSE(service->encryption().recoveryKeyNeedsConfirmation());
    EXPECT_TRUE(service->encryption().localKeysReady());
}

// Runs one start for each combination of server vault, server backup, key in the local store, key
// in the core and verified device. No row may end in an error: when no key can be found, the start
// ends in recovery with localKeysReady() false.
TEST_F(ChatServiceE2eeTest, StartBranchesByWhatTheAccountAndThisDeviceHold)
{
    struct Case
    {
        const char* name;
        bool serverVault;
        bool serverBackup;
        std::optional<QString> storedKey;
        // The core holds the key as bare characters while the local store holds the grouped form,
        // so the two columns use different constants for one key.
        std::optional<std::string> coreKey;
        // Decides whether a restore is needed when the key is in both places: the third and fourth
        // rows differ only here, and only the unverified device restores.
        bool coreVerified;
        // Expected:
        std::size_t setups;
        // Whether restoreSecretStorage is called, at most once. Both rows without a stored key
        // expect false, as there is nothing to restore with.
        bool restored;
        // In the first row a setup is tried once and still leaves no usable key, because the
        // server already has a backup. One setup call therefore does not mean that the keys are
        // ready.
        bool keysReady;
        bool vault;
    } cases[] = {
        {"backup but no vault: recovery, no error", false, true, {}, {}, false, 1, false, false, true},
        {"vault but no key: recovery", true, true, {}, {}, false, 0, false, false, true},
        {"stored key, keys here, verified: no restore", true, true, kServerKeyGrouped, kServerKey, true, 0, false, true,
         true},
        {"stored key, keys here, not verified: restore", true, true, kServerKeyGrouped, kServerKey, false, 0, true,
         true, true},
        {"stored key, nothing here: restore", true, true, kServerKeyGrouped, {}, false, 0, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        control.clearCalls();
        tracked.clear();
        // Drops the key left by the row before. Its writes were awaited at the end of that round,
        // so none can put the key back after this line.
        secrets.values.clear();
        ModuleControl::setAccount(user, c.serverVault, c.serverBackup, true, kServerKey);
        ModuleControl::setLocalKey(c.coreKey);
        ModuleControl::setVerified(c.coreVerified);
        // A store is replaced only once its queued writes are done.
        await(local->writesSettled());
        buildRepository();
        await(repository->initialize(), std::chrono::seconds(20));
        if (c.storedKey)
            local->setRecoveryKey(c.storedKey);
        // The key has to be in the store before the service is built, so that the start meets it
        // as the remains of an earlier run.
        await(local->writesSettled());
        buildService();

        startE2ee();
        EXPECT_TRUE(service->encryption().e2eeReady().isReady());
        EXPECT_TRUE(service->encryption().e2eeInitialized().value());
        // The streamed message is evaluated only when the expectation fails, and then the error
        // has a value, so the dereference is never reached with an empty optional.
        EXPECT_FALSE(service->encryption().e2eeInitialized().error().has_value()) << service->encryption().e2eeInitialized().error()->toStdString();
        EXPECT_EQ(calls("setupSecretStorage"), c.setups);
        EXPECT_EQ(calls("restoreSecretStorage"), c.restored ? 1u : 0u);
        EXPECT_EQ(service->encryption().localKeysReady(), c.keysReady);
        EXPECT_EQ(service->encryption().hasSecretStorage(), c.vault);
        // A key from either place is shown in the grouped form. The first two rows have neither
        // and must show none.
        EXPECT_EQ(service->encryption().recoveryKey(), c.storedKey || c.coreKey ? std::optional(kServerKeyGrouped) : std::nullopt);
        EXPECT_FALSE(service->encryption().recoveryKeyNeedsConfirmation());
        // Asks the core itself. In the last row it began without a key, so finding one here proves
        // that the restore handed it over.
        EXPECT_EQ(ModuleControl::cryptoStatus().localKey.has_value(), c.keysReady);
        // Ending in recovery is a normal outcome and must not be reported as a sync failure.
        EXPECT_TRUE(tracked.empty());
        await(local->writesSettled());
    }
}

// Two starts fail for different causes, a wrong stored key and then a locked key store. Both must
// complete the ready future and notify, while analytics hears of the shared reason only once.
TEST_F(ChatServiceE2eeTest, AFailedStartStillEndsAndIsReportedOncePerReason)
{
    ModuleControl::setAccount(user, true, true, true, kServerKey);
    // Has the right length and grouping, so the form check passes and the refusal comes from the
    // core.
    local->setRecoveryKey(QStringLiteral("AAAA BBBB CCCC DDDD EEEE FFFF GGGG HHHH JJJJ KKKK LLLL MMMM"));
    startE2ee();
    ASSERT_TRUE(service->encryption().e2eeInitialized().error().has_value());
    EXPECT_TRUE(service->encryption().e2eeInitialized().error()->startsWith(QStringLiteral("Encryption setup failed: ")));
    EXPECT_TRUE(service->encryption().e2eeInitialized().error()->contains(QStringLiteral("invalid_recovery_key")));
    EXPECT_TRUE(service->encryption().e2eeReady().isReady());
    EXPECT_TRUE(service->encryption().e2eeInitialized().value());
    EXPECT_FALSE(service->encryption().localKeysReady());
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("E2EE: Stack trace:")));

    // Makes the core's key look-up answer with an error, so the second start fails with another
    // text than the first.
    control.scriptReply(static_cast<int32_t>(NativeCoreFunctionId::GetBackupDecryptionKey),
                        errorReply("store_locked: the key store is busy"));
    startE2ee();
    EXPECT_EQ(notified, 2) << "every end notifies, also when the value stays true";
    // Two failed starts, one event: both carry the reason encryption_failed, and a reason already
    // sent is not sent again.
    EXPECT_EQ(syncFailures("encryption_failed"), 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("E2EE: Failed to initialize E2EE. Exception: NativeCoreException("
                                             "invalid_recovery_key: the recovery key does not open this account's "
                                             "key backup)")));
}

TEST_F(ChatServiceE2eeTest, AnEngineThatNeverComesUpFailsEncryptionWithItsMessage)
{
    // A delay of -1 means that the core never reports itself initialized, so the service's own
    // time limit has to end the wait.
    control.setInitializedDelay(-1);
    auto started = service->initialize();
    drive(started);
    EXPECT_EQ(service->encryption().e2eeInitialized().error(),
              QStringLiteral("Encryption could not start: the chat engine did not come up in time."));
    // Even without an engine the ready future completes, so code waiting for encryption is
    // released and finds the error text.
    EXPECT_TRUE(service->encryption().e2eeReady().isReady());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(syncFailures("engine_timeout"), 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("E2EE: Encryption could not start: the chat engine did not come up in time.")));
    // No vault may be attempted on an engine that never came up.
    EXPECT_EQ(calls("setupSecretStorage"), 0u);
}

TEST_F(ChatServiceE2eeTest, TwoStartsAtOnceMakeOneVault)
{
    auto first = service->encryption().initializeE2EE();
    auto second = service->encryption().initializeE2EE();
    // The second call gets the running start's own future instead of beginning another. Two
    // separate starts could each find no vault and make one, leaving the first key useless.
    EXPECT_TRUE(first.sameAs(second));
    await(second, std::chrono::seconds(10));
    EXPECT_EQ(calls("setupSecretStorage"), 1u);
    EXPECT_EQ(calls("hasSecretStorage"), 1u);
    // A later start finds the stored key and the keys here: nothing is made again.
    startE2ee();
    EXPECT_EQ(calls("setupSecretStorage"), 1u);
    EXPECT_EQ(calls("restoreSecretStorage"), 0u);
}

// Steps the fixture's clock by hand through the whole wait: one look-up at once and 60 more, each
// 500 ms after the last, which makes 61 look-ups over 30 seconds.
TEST_F(ChatServiceE2eeTest, WaitingForAMissingKeyAsksSixtyOneTimesHalfASecondApart)
{
    // The argument true asks for the waiting form, which keeps asking while the core has no key.
    auto looked = service->encryption().loadLocalRecoveryKeyFromStorage(true);
    EXPECT_TRUE(service->encryption().isLoadingRecoveryKey());
    // A second look-up meanwhile returns at once, even one that asks to wait.
    auto second = service->encryption().loadLocalRecoveryKeyFromStorage(true);
    EXPECT_TRUE(second.isReady());
    for (std::size_t asked = 1; asked <= 60; ++asked) {
        // A pending timer means that the core's empty answer has been handled and the next pause
        // has begun. Advancing the clock earlier would move time before there is a timer to fire.
        ASSERT_TRUE(spinUntil([&] { return clock->pendingTimers() == 1; })) << asked;
        EXPECT_EQ(calls("getBackupDecryptionKey"), asked);
        // 499 ms must bring no new call, and the single millisecond added below brings the next.
        // In the last round, with asked at 60, that millisecond sets off look-up 61.
        clock->advance(std::chrono::milliseconds(499));
        settle();
        EXPECT_EQ(calls("getBackupDecryptionKey"), asked) << "asked again before 500 ms";
        clock->advance(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(spinUntil([&] { return looked.isReady(); }));
    // After the last empty answer no further timer is set: the wait gives up, lowers its loading
    // flag and leaves keys and notifier untouched.
    EXPECT_EQ(clock->pendingTimers(), 0u);
    EXPECT_EQ(calls("getBackupDecryptionKey"), 61u);
    EXPECT_FALSE(service->encryption().isLoadingRecoveryKey());
    EXPECT_FALSE(service->encryption().localKeysReady());
    EXPECT_FALSE(service->encryption().recoveryKey().has_value());
    EXPECT_EQ(notified, 0);
}

// The core gains the key in the middle of a wait. The running look-up must take it over by itself,
// without a new call from outside.
TEST_F(ChatServiceE2eeTest, AKeyThatArrivesWhileWaitingIsTakenOver)
{
    auto looked = service->encryption().loadLocalRecoveryKeyFromStorage(true);
    // The count goes up when the call is made, possibly before the core has worked out its answer.
    // The key set next is therefore seen by the fifth or the sixth look-up, and the check below
    // allows both.
    driveUntil([&] { return calls("getBackupDecryptionKey") == 5u; });
    ModuleControl::setAccount(user, true, true, true, kServerKey);
    ModuleControl::setLocalKey(kServerKey);
    drive(looked);
    // The fifth answer may already have seen the key.
    EXPECT_LE(calls("getBackupDecryptionKey"), 6u);
    EXPECT_TRUE(service->encryption().localKeysReady());
    EXPECT_EQ(service->encryption().recoveryKey(), kServerKeyGrouped);
    // Taking over a key starts one new attempt at messages that could not be decrypted. It runs
    // after the look-up has finished, so the test waits for it.
    ASSERT_TRUE(spinUntil([] { return ModuleControl::cryptoStatus().retries == 1; }));
}

// Keeps two facts apart: holding the backup key makes the keys ready, but whether this device is
// verified is the core's answer alone. Here the core has the key and says unverified.
TEST_F(ChatServiceE2eeTest, AFoundKeyMakesTheKeysReadyButOnlyTheCoreSaysVerified)
{
    ModuleControl::setAccount(user, true, true, true, kServerKey);
    ModuleControl::setLocalKey(kServerKey);
    ModuleControl::setVerified(false);
    await(service->encryption().loadLocalRecoveryKeyFromStorage());
    EXPECT_TRUE(service->encryption().localKeysReady());
    EXPECT_TRUE(service->encryption().hasSecretStorage());
    EXPECT_EQ(service->encryption().recoveryKey(), kServerKeyGrouped);
    EXPECT_FALSE(service->encryption().recoveryKeyNeedsConfirmation());
    // The look-up records the core's answer, false, exactly once, although it found a key.
    EXPECT_EQ(deviceRecords, std::vector<bool>{false});
    EXPECT_FALSE(await(service->encryption().isDeviceVerified()));
    EXPECT_EQ(notified, 1);
    // With the keys ready, a look-up does not ask the core again.
    const auto asked = calls("getBackupDecryptionKey");
    // Returns early because the keys are ready, so the number of core look-ups must stay the same.
    await(service->encryption().loadLocalRecoveryKeyFromStorage());
    EXPECT_EQ(calls("getBackupDecryptionKey"), asked);
}

TEST_F(ChatServiceE2eeTest, DeviceVerifiedIsTheCoresAnswerAndFalseOnAnyFailure)
{
    ModuleControl::setVerified(true);
    EXPECT_TRUE(await(service->encryption().isDeviceVerified()));
    // An error from the core counts as not verified: the caller gets false and no exception.
    control.scriptReply(static_cast<int32_t>(NativeCoreFunctionId::IsOwnDeviceVerified),
                        errorReply("olm_machine_closed: no crypto machine"));
    EXPECT_FALSE(await(service->encryption().isDeviceVerified()));
    // Without a user id the answer is false before the core is asked. Clearing the calls first
    // makes the zero below speak of this request only.
    local->setUserId(std::nullopt);
    control.clearCalls();
    EXPECT_FALSE(await(service->encryption().isDeviceVerified()));
    EXPECT_EQ(calls("isOwnDeviceVerified"), 0u);
}

// Tries three typed inputs: one empty after cleaning, one well formed but wrong, and the right one
// with hyphens, a line break and blanks around it. Only the last may change the key, the ready
// flag or the notifier.
TEST_F(ChatServiceE2eeTest, ATypedKeyIsCleanedAndStoredOnlyOnceTheCoreTookIt)
{
    ModuleControl::setAccount(user, true, true, true, kServerKey);
    try {
        // Hyphens, blanks and the line break are all removed, which leaves nothing. The refusal
        // comes before any core call.
        await(service->encryption().restoreEncryptionWithRecoveryKey(QStringLiteral(" -- \n ")));
        ADD_FAILURE() << "an empty key was accepted";
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Key cannot be empty");
    }
    EXPECT_EQ(calls("restoreSecretStorage"), 0u);

    // 48 characters long, so it passes the cleaning and the core refuses it. Had the key been
    // stored before the core's answer, the checks below would find it.
    EXPECT_THROW(await(service->encryption().restoreEncryptionWithRecoveryKey(
                     QStringLiteral("AAAA-BBBB-CCCC-DDDD-EEEE-FFFF-GGGG-HHHH-JJJJ-KKKK-LLLL-MMMM"))),
                 corelink::NativeCoreException);
    EXPECT_FALSE(service->encryption().recoveryKey().has_value());
    EXPECT_FALSE(service->encryption().localKeysReady());
    EXPECT_EQ(notified, 0);

    // Raised by hand, so a restore that wrongly cleared the flag would show.
    service->encryption().setRecoveryKeyNeedsConfirmation(true);
    await(service->encryption().restoreEncryptionWithRecoveryKey(
        QStringLiteral("  EsTc-1234-abcd-EFGH-5678-ijkl\nMNOP-9abc-defg-HJKL-mnop-qrst  ")));
    EXPECT_EQ(service->encryption().recoveryKey(), kServerKeyGrouped);
    EXPECT_TRUE(service->encryption().localKeysReady());
    EXPECT_TRUE(service->encryption().hasSecretStorage());
    EXPECT_TRUE(service->encryption().recoveryKeyNeedsConfirmation()) << "a restore leaves the flag as it was";
    EXPECT_EQ(notified, 1);
    // The core receives the 48 bare characters, while the service shows and stores the grouped
    // form.
    EXPECT_EQ(ModuleControl::cryptoStatus().localKey, kServerKey);
    EXPECT_EQ(ModuleControl::cryptoStatus().retries, 1);
    // The line may name the key's length but not the key; 48 is the length after cleaning.
    EXPECT_TRUE(logs.contains(QStringLiteral("CHAT: E2EE: Attempting manual restore with recovery key (length: 48)...")));
    await(local->writesSettled());
    EXPECT_EQ(storedSecret(), kServerKeyGrouped);
}

// A reset may replace the key only after the core has made a new one. Both failing resets must
// leave the second key in place, and the unsupported one must also leave the flag and the notifier
// alone.
TEST_F(ChatServiceE2eeTest, AResetMakesANewKeyOrFailsWithTheUnsupportedTextKeepingTheOld)
{
    startE2ee();
    const auto first = service->encryption().recoveryKey();
    ASSERT_TRUE(first.has_value());
    // Lowered so that the reset itself has to raise it: the new key has not been saved by the user
    // yet.
    service->encryption().setRecoveryKeyNeedsConfirmation(false);

    await(service->encryption().resetEncryptionAndGenerateNewVault());
    const auto second = service->encryption().recoveryKey();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second, first);
    EXPECT_TRUE(service->encryption().recoveryKeyNeedsConfirmation());
    EXPECT_EQ(coreCalls("setupSecretStorage").back().args, std::vector<std::string>{"true"});
    // Lowered again, this time to show that a failed reset does not raise it.
    service->encryption().setRecoveryKeyNeedsConfirmation(false);

    // The false here makes the core refuse a reset for this account. The service turns that
    // refusal into one fixed text, which callers can compare.
    ModuleControl::setAccount(user, true, true, false, second->toStdString());
    const int before = notified;
    try {
        await(service->encryption().resetEncryptionAndGenerateNewVault());
        ADD_FAILURE() << "the reset succeeded";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "CROSS_SIGNING_RESET_UNSUPPORTED");
    }
    EXPECT_EQ(service->encryption().recoveryKey(), second);
    EXPECT_FALSE(service->encryption().recoveryKeyNeedsConfirmation());
    EXPECT_EQ(notified, before);
    EXPECT_TRUE(logs.contains(QStringLiteral("E2EE: Cross-signing reset is not supported for this account type")));

    // Any other failure reaches the caller as the core's own.
    control.scriptReply(static_cast<int32_t>(NativeCoreFunctionId::SetupSecretStorage),
                        errorReply("M_FORBIDDEN: user interactive auth required"));
    try {
        await(service->encryption().resetEncryptionAndGenerateNewVault());
        ADD_FAILURE() << "the reset succeeded";
    } catch (const corelink::NativeCoreException& e) {
        EXPECT_EQ(e.message(), "M_FORBIDDEN: user interactive auth required");
    }
    EXPECT_EQ(service->encryption().recoveryKey(), second);
}

// Looks for the key in every place it could leak to: the settings table, the raw bytes of both
// databases with their write-ahead logs, and the captured log lines.
TEST_F(ChatServiceE2eeTest, TheKeyIsASecretAndNeverInTheFilesOrTheLogs)
{
    startE2ee();
    const auto key = service->encryption().recoveryKey();
    ASSERT_TRUE(key.has_value());
    await(local->writesSettled());
    EXPECT_EQ(storedSecret(), key);
    // Only the confirmation flag belongs in the ordinary table; the key itself goes to the secret
    // store.
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas WHERE \"key\" = 'recovery_key'"), 0);
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas WHERE \"key\" = 'recovery_key_needs_confirmation'"),
              1);
    // Moves pages still waiting in the write-ahead log into the main database file, so the byte
    // search sees what was written last.
    await(matrix->connection().select("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QByteArray plain = QString(*key).remove(QLatin1Char(' ')).toLatin1();
    // The first three groups with their two spaces, 4 + 1 + 4 + 1 + 4 = 14 characters. Searching
    // for a part also catches a key that was cut short; the log check uses the same twelve
    // characters without spaces as well.
    const QByteArray firstGroups = key->left(14).toLatin1();
    for (const auto& path : {matrix->connection().filePath(), app->connection().filePath()}) {
        for (const QString& file : {path, path + QStringLiteral("-wal")}) {
            QFile f(file);
            // A database need not have a -wal file beside it at this moment, so one that does not
            // open is passed over.
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            EXPECT_FALSE(bytes.contains(plain)) << file.toStdString();
            EXPECT_FALSE(bytes.contains(firstGroups)) << file.toStdString();
        }
    }
    for (const auto& line : logs.lines()) {
        EXPECT_FALSE(line.contains(QString::fromLatin1(firstGroups))) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromLatin1(plain.left(12)))) << line.toStdString();
    }
}

// Both listeners hang on one relay fed by a single core stream. Each must see request, ready and
// cancelled in that order, with the user id and flow id passed beside the event.
TEST_F(ChatServiceE2eeTest, VerificationEventsReachEveryListenerInOrderWithTheirFlow)
{
    std::vector<std::string> one;
    std::vector<std::string> two;
    auto& relay = service->encryption().verificationEvents();
    QObject::connect(&relay, &ChatVerificationRelay::received,
                     [&](const VerificationEvent& e, const QString& userId, const QString& flowId) {
                         one.push_back(toString(e) + " " + userId.toStdString() + " " + flowId.toStdString());
                     });
    QObject::connect(&relay, &ChatVerificationRelay::received,
                     [&](const VerificationEvent& e, const QString&, const QString&) { two.push_back(toString(e)); });
    // Asking again returns the same relay and, while its stream is open, opens no second one; two
    // streams would deliver every event twice.
    EXPECT_EQ(&service->encryption().verificationEvents(), &relay);
    EXPECT_EQ(calls("createVerificationStream"), 1u);
    // The core handles calls in order: once this answers, its side of the stream is open.
    await(service->encryption().checkHomeserverHasSecretStorage());

    const auto flow = ModuleControl::verificationRequest(user, "PHONE");
    ASSERT_TRUE(spinUntil([&] { return one.size() == 1; }));
    await(service->encryption().acceptIncomingDeviceVerification(QString::fromStdString(user), QString::fromStdString(flow)));
    // The other device cancels only after the accept was awaited, which fixes the order of the
    // last two events.
    ASSERT_TRUE(ModuleControl::peer(flow, ModuleControl::Peer::Cancel, "The other device said no."));
    ASSERT_TRUE(spinUntil([&] { return one.size() == 3 && two.size() == 3; }));
    const std::string tail = " " + user + " " + flow;
    EXPECT_EQ(one, (std::vector<std::string>{toString(VerificationEvent_RequestReceived{user, flow}) + tail,
                                             toString(VerificationEvent_ReadyForEmojis{user, flow}) + tail,
                                             toString(VerificationEvent_Cancelled{user, flow, "The other device said no."})
                                                 + tail}));
    EXPECT_EQ(two.size(), 3u);
    EXPECT_EQ(two[2], toString(VerificationEvent_Cancelled{user, flow, "The other device said no."}));
    EXPECT_TRUE(logs.contains(QStringLiteral("CHAT: E2EE VERIFICATION: Received event: ")
                              + QString::fromStdString(toString(VerificationEvent_RequestReceived{user, flow}))));
}

// The relay outlives its stream. After an end or an error it stays unsubscribed until
// ensureVerificationStream() or verificationEvents() is called, and listeners connected earlier
// keep working on the new stream.
TEST_F(ChatServiceE2eeTest, TheStreamIsOpenedAgainAfterItEnds)
{
    int seen = 0;
    auto& relay = service->encryption().verificationEvents();
    QObject::connect(&relay, &ChatVerificationRelay::received,
                     [&](const VerificationEvent&, const QString&, const QString&) { ++seen; });
    await(service->encryption().checkHomeserverHasSecretStorage());
    ASSERT_TRUE(ModuleControl::endVerificationStream());
    ASSERT_TRUE(spinUntil([&] { return !relay.isSubscribed(); }));
    EXPECT_EQ(calls("createVerificationStream"), 1u) << "the check above must not reopen it";

    service->encryption().ensureVerificationStream();
    // The call is counted as soon as ensureVerificationStream() returns, so no wait is needed
    // here.
    EXPECT_EQ(calls("createVerificationStream"), 2u);
    await(service->encryption().checkHomeserverHasSecretStorage());
    ModuleControl::verificationRequest(user, "PHONE");
    // The listener was connected before the first stream ended, so this event shows that the
    // reopened stream feeds the same relay.
    ASSERT_TRUE(spinUntil([&] { return seen == 1; }));

    // A failed stream is logged and forgotten the same way.
    ASSERT_TRUE(ModuleControl::endVerificationStream("stream_broken: the crypto machine went away"));
    ASSERT_TRUE(spinUntil([&] { return !relay.isSubscribed(); }));
    EXPECT_TRUE(logged(QStringLiteral("E2EE VERIFICATION: Stream error - ")));
    EXPECT_EQ(calls("createVerificationStream"), 2u);
    // Fetching the relay reopens an ended stream as a side effect, which is why the reference
    // taken at the start was used for the checks above.
    service->encryption().verificationEvents();
    EXPECT_EQ(calls("createVerificationStream"), 3u);
}

// Walks one emoji verification to its end: start, the peer accepts, emojis, both sides confirm.
// The account has a vault and a backup, but this device has no key, so the key must arrive through
// the verification.
TEST_F(ChatServiceE2eeTest, ADoneVerificationTakesOverTheSharedKeyAndRetriesDecryption)
{
    ModuleControl::setAccount(user, true, true, true, kServerKey);
    const QString me = QString::fromStdString(user);
    std::vector<VerificationEvent> events;
    QObject::connect(&service->encryption().verificationEvents(), &ChatVerificationRelay::received,
                     [&](const VerificationEvent& e, const QString&, const QString&) { events.push_back(e); });
    const QString flow = await(service->encryption().startDeviceVerification(me, QStringLiteral("PHONE")));
    // The relay was already subscribed when its listener was connected, so starting a verification
    // adds no stream.
    EXPECT_EQ(calls("createVerificationStream"), 1u);
    ASSERT_TRUE(ModuleControl::peer(flow.toStdString(), ModuleControl::Peer::Accept));
    ASSERT_TRUE(spinUntil([&] { return events.size() == 1; }));
    const auto emojis = await(service->encryption().fetchDeviceVerificationEmojis(me, flow));
    EXPECT_EQ(emojis.size(), 7);
    await(service->encryption().confirmDeviceVerificationEmojiMatch(me, flow));
    // Our own confirmation is not enough: the flow is done only when the other device confirms
    // too.
    ASSERT_TRUE(ModuleControl::peer(flow.toStdString(), ModuleControl::Peer::Confirm));
    // Key and retries arrive on their own after the done event. The wait accepts two or more
    // retries; the exact count is checked after settle(), so that a surplus third one would have
    // time to appear.
    ASSERT_TRUE(spinUntil([&] { return service->encryption().localKeysReady() && ModuleControl::cryptoStatus().retries >= 2; }));
    EXPECT_TRUE(std::holds_alternative<VerificationEvent_Done>(events.back()));
    EXPECT_EQ(service->encryption().recoveryKey(), kServerKeyGrouped);
    EXPECT_EQ(deviceRecords, std::vector<bool>{true});
    EXPECT_TRUE(await(service->encryption().isDeviceVerified()));
    settle();
    EXPECT_EQ(ModuleControl::cryptoStatus().retries, 2) << "one after the key, one after done";
}

// These calls add no handling of their own: an unknown device or flow must reach the caller as the
// core's exception.
TEST_F(ChatServiceE2eeTest, TheThinVerificationCallsPassTheCoresErrorsOn)
{
    const QString me = QString::fromStdString(user);
    try {
        await(service->encryption().startDeviceVerification(me, QStringLiteral("NOSUCH")));
        ADD_FAILURE();
    } catch (const corelink::NativeCoreException& e) {
        EXPECT_EQ(e.message(), "unknown_device: " + user + " has no device NOSUCH");
    }
    EXPECT_THROW(await(service->encryption().cancelDeviceVerification(me, QStringLiteral("flow9"))), corelink::NativeCoreException);
    EXPECT_THROW(await(service->encryption().fetchDeviceVerificationEmojis(me, QStringLiteral("flow9"))),
                 corelink::NativeCoreException);
    const auto devices = await(service->encryption().getDevicesForUser(me));
    // The only device is the PHONE added in SetUp(); the list does not include this program's own
    // device.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceId, "PHONE");
    EXPECT_EQ(devices[0].displayName, "Pellum (iOS)");
    EXPECT_EQ(service->deviceId(), repository->deviceId());
}

// The start ends in recovery because the server has a backup and no key is here. Nothing polls
// after that, so a room update from sync is what triggers the next look-up.
TEST_F(ChatServiceE2eeTest, AKeySharedWhileInRecoveryIsPickedUpWithTheNextRoomsUpdate)
{
    ModuleControl::setAccount(user, true, true, true, kServerKey);
    await(service->initialize(), std::chrono::seconds(20));
    ASSERT_TRUE(spinUntil([&] { return service->encryption().e2eeReady().isReady(); }));
    EXPECT_FALSE(service->encryption().localKeysReady());

    ModuleControl::setLocalKey(kServerKey);
    control.pushItem(syncItem(corelink::chat::SyncUpdate_Room({"!a"})));
    ASSERT_TRUE(spinUntil([&] { return service->encryption().localKeysReady(); }));
    EXPECT_EQ(service->encryption().recoveryKey(), kServerKeyGrouped);
    const auto asked = calls("getBackupDecryptionKey");
    // Once the keys are ready, neither a room update nor an initialized update may ask the core
    // again.
    control.pushItem(syncItem(corelink::chat::SyncUpdate_Room({"!a"})));
    control.pushItem(syncItem(corelink::chat::SyncUpdate_Initialized{}));
    settle();
    // There is no event to wait for when nothing should happen, so the loop runs 200 ms to let an
    // unwanted look-up show itself.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(calls("getBackupDecryptionKey"), asked) << "keys ready: no more look-ups";
}

// A look-up that began before a wipe must not bring the key back after it. The core's answer is
// held back so that it lands when the secret store is already empty.
TEST_F(ChatServiceE2eeTest, AWipeEndsTheRelayAndALateKeyIsNotWritten)
{
    ModuleControl::setAccount(user, true, true, true, kServerKey);
    await(service->initialize(), std::chrono::seconds(20));
    ASSERT_TRUE(spinUntil([&] { return service->encryption().e2eeReady().isReady(); }));
    auto& fresh = service->encryption().verificationEvents();
    ASSERT_TRUE(fresh.isSubscribed());
    // A key the core finds only once the wipe is over.
    control.setDelay(static_cast<int32_t>(NativeCoreFunctionId::GetBackupDecryptionKey), 1500);
    auto looked = service->encryption().loadLocalRecoveryKeyFromStorage();
    ModuleControl::setLocalKey(kServerKey);
    auto wiped = service->wipe();
    drive(wiped);
    ASSERT_TRUE(wiped.result());
    EXPECT_FALSE(fresh.isSubscribed());
    EXPECT_TRUE(secrets.values.empty());
    // Guards the test's own timing: had the answer come before the wipe ended, the checks below
    // would prove nothing about a late key.
    ASSERT_FALSE(looked.isReady()) << "the look-up was to outlast the wipe";
    ASSERT_TRUE(spinUntil([&] { return looked.isReady(); }));
    await(local->writesSettled());
    EXPECT_TRUE(secrets.values.empty()) << "nothing written after the wipe";
    EXPECT_FALSE(service->encryption().localKeysReady());
    // After a wipe a request for the stream must be ignored, or the core would feed events to a
    // service whose account is gone.
    service->encryption().ensureVerificationStream();
    EXPECT_FALSE(fresh.isSubscribed());
}

// Plays two devices of one account in turn within one process: the first makes the vault,
// everything local is then replaced, and the second starts in recovery until the first one's key
// is typed in.
TEST_F(ChatServiceE2eeTest, WalkthroughTwoDevicesOfOneAccountOverTheHomeserver)
{
    control.useHomeserverSync();
    await(service->initialize(), std::chrono::seconds(20));
    ASSERT_TRUE(spinUntil([&] { return service->encryption().e2eeReady().isReady(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(service->encryption().e2eeInitialized().error().has_value());
    EXPECT_FALSE(requestsTo("/_matrix/client/v3/sync").empty()) << "the core synced with the homeserver";
    const auto key = service->encryption().recoveryKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(service->encryption().localKeysReady());
    EXPECT_TRUE(service->encryption().recoveryKeyNeedsConfirmation());
    await(local->writesSettled());
    EXPECT_EQ(storedSecret(), key);
    // Brings the latest writes into the main database file, which is the only one read below.
    await(matrix->connection().select("PRAGMA wal_checkpoint(TRUNCATE)"));
    {
        QFile file(matrix->connection().filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(key->toLatin1()));
        EXPECT_FALSE(bytes.contains(QString(*key).remove(QLatin1Char(' ')).toLatin1()));
    }
    const auto firstDevice = repository->deviceId();

    // The second program: a data directory and secret store of its own, the same account.
    await(service->sync().pauseSync());
    // Queued writes must be finished before their store is destroyed. From here things go down
    // from user to used: service, repository, local store, then the core, and last the databases
    // whose files it was given.
    await(local->writesSettled());
    service.reset();
    repository.reset();
    local.reset();
    await(core->api().shutdown());
    await(app->close());
    await(matrix->close());
    QTemporaryDir secondDir;
    ASSERT_TRUE(secondDir.isValid());
    app = std::make_unique<database::AppDatabase>(secondDir.path());
    matrix = std::make_unique<database::MatrixDatabase>(secondDir.path());
    // Waits until each new database has answered a query, so both files are open before the core
    // is given their paths.
    await(app->connection().select("SELECT 1"));
    await(matrix->connection().select("SELECT 1"));
    core->api().init(app->connection().filePath().toStdString(), matrix->connection().filePath().toStdString());
    secrets.values.clear();
    // The account's keys are on the homeserver; the new data directory holds none, so
    // the new device starts without the backup key and unverified.
    buildRepository();
    await(repository->initialize(), std::chrono::seconds(20));
    // The new directory holds no device id, so the repository must come up as a different device
    // of the same account.
    EXPECT_NE(repository->deviceId(), firstDevice);
    buildService();
    control.clearCalls();
    await(service->initialize(), std::chrono::seconds(20));
    ASSERT_TRUE(spinUntil([&] { return service->encryption().e2eeReady().isReady(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(service->encryption().e2eeInitialized().error().has_value());
    EXPECT_TRUE(service->encryption().hasSecretStorage());
    EXPECT_FALSE(service->encryption().localKeysReady()) << "the start ends in recovery";
    EXPECT_FALSE(service->encryption().recoveryKey().has_value());
    // The account already has a vault. Making another here would replace the keys the first device
    // relies on.
    EXPECT_EQ(calls("setupSecretStorage"), 0u);

    QString typed = *key;
    typed.replace(QLatin1Char(' '), QLatin1Char('-'));
    // With groups of four, the separators stand at 4, 9, 14, 19, 24 and 29. Replacing the sixth by
    // a line break gives two lines of six groups, as in a key pasted from wrapped text.
    typed.replace(29, 1, QStringLiteral("\n"));
    await(service->encryption().restoreEncryptionWithRecoveryKey(typed));
    EXPECT_TRUE(service->encryption().localKeysReady());
    EXPECT_EQ(service->encryption().recoveryKey(), key);
    // The flag asks the user to save a newly made key. This one was typed in by the user, so it
    // stays down.
    EXPECT_FALSE(service->encryption().recoveryKeyNeedsConfirmation());
    EXPECT_EQ(await(core->api().getBackupDecryptionKey(), std::chrono::seconds(10)), key->toStdString());
    // The restore does more than load the backup key: the core now also counts this device as
    // verified.
    EXPECT_TRUE(await(core->api().isOwnDeviceVerified(), std::chrono::seconds(10)));
    await(local->writesSettled());
    EXPECT_EQ(storedSecret(), key);
}

} // namespace
} // namespace pellum::test
