// Encryption through the stand-in core against the homeserver stand-in: secret storage,
// recovery, cross-signing and SAS verification between two cores of one user, each on a
// library copy of its own and a data directory of its own.
#include "corelink/NativeCoreApi.h"
#include "corelink/crypto/VerificationEvent.h"
#include "native/varnel_core/CryptoPrimitives.h"
#include "native/varnel_core/SecretStorage.h"
#include "tests/native/varnel_core/HomeserverFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <dlfcn.h>

namespace pellum::test {
namespace {

using nlohmann::json;
using namespace corelink::crypto;

//! The text of a call's failure.
template <typename T>
std::string failureOf(const Future<T>& future)
{
    // Awaiting a failed call throws, and the text of that exception is the answer. A call that
    // succeeds gives "<no failure>", so a search for the expected error word fails and the test
    // notices.
    try {
        await(future, std::chrono::seconds(10));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no failure>";
}

struct CoreFailure
{
    std::string text;
    // Unknown is also the code of a call that did not fail, so a test that expects a certain code
    // fails in that case too.
    corelink::NativeCoreErrorCode code = corelink::NativeCoreErrorCode::Unknown;
};

//! The text of a call's failure and its kind as the program reads it.
template <typename T>
CoreFailure coreFailureOf(const Future<T>& future)
{
    try {
        await(future, std::chrono::seconds(10));
    } catch (const std::exception& e) {
        // The kind is taken from the exception in flight, so it has to be read inside the catch
        // block, where std::current_exception() is not null.
        return {e.what(), corelink::NativeCoreException::codeOf(std::current_exception())};
    }
    return {"<no failure>", corelink::NativeCoreErrorCode::Unknown};
}

// Keeps the verification events one core has sent, in the order of their arrival.
struct Events
{
    std::vector<VerificationEvent> items;

    // Answers the first event of type E, or null if there is none. With a flow id only events of
    // that flow count, and an empty id matches any. E needs a flowId member even when no id is
    // given. The pointer leads into `items`, so it should be used at once: a later event may move
    // the vector's contents.
    template <typename E>
    const E* find(const std::string& flowId = {}) const
    {
        for (const auto& item : items)
            if (const auto* e = std::get_if<E>(&item); e && (flowId.empty() || e->flowId == flowId))
                return e;
        return nullptr;
    }
};

//! Another device of alice: a second copy of the core library, its own databases.
struct SecondDevice
{
    // The order of the members matters because they are destroyed from the last to the first. The
    // subscriptions and streams go before the core, the core before its databases, and the folder
    // that holds the files goes last.
    QTemporaryDir dir;
    void* library = nullptr;
    std::unique_ptr<database::AppDatabase> app;
    std::unique_ptr<database::MatrixDatabase> matrix;
    std::unique_ptr<corelink::NativeCore> core;
    // Stream and subscription are kept side by side, so that the stream lives as long as it is
    // listened to and TearDown() can cancel the subscription.
    std::optional<corelink::NativeStream<corelink::chat::SyncUpdate>> sync;
    std::optional<corelink::NativeStream<corelink::chat::SyncUpdate>::Subscription> syncListener;
    std::optional<corelink::NativeStream<VerificationEvent>> verification;
    std::optional<corelink::NativeStream<VerificationEvent>::Subscription> verificationListener;
    HomeserverProcess::Login login;
    Events events;
    bool initialized = false;

    corelink::NativeCoreApi& api() const { return core->api(); }

    // Finds a control function by name in this device's own copy of the library, so that a setting
    // made through it reaches this core alone. F has to match the function's real signature, since
    // the cast checks nothing, and a name that is not there gives a null pointer.
    template <typename F>
    F control(const char* name) const
    {
        return reinterpret_cast<F>(::dlsym(library, name));
    }
};

// The base class brings the homeserver, alice's login and the first core with its databases, which
// the tests call "this device". The laptop and the phone are further devices of the same user, and
// their slots stay null until startDevice() fills them.
class E2eeTest : public CoreSyncTest
{
protected:
    Events events;
    std::optional<corelink::NativeStream<VerificationEvent>> verification;
    std::optional<corelink::NativeStream<VerificationEvent>::Subscription> verificationListener;
    std::unique_ptr<SecondDevice> laptop;
    std::unique_ptr<SecondDevice> phone;

    void SetUp() override
    {
        // The base class has to go first, because the core that the next statement uses comes from
        // it.
        CoreSyncTest::SetUp();
        // The listener is in place before the sync starts, so that no verification event the sync
        // brings can be missed.
        verificationListener = verification.emplace(core->api().createVerificationStream())
                                   .listen([this](const VerificationEvent& e) { events.items.push_back(e); });
        startSync();
        ASSERT_TRUE(spinUntil([&] { return seen.initialized(); }, std::chrono::seconds(10)))
            << seen.error.value_or("no error");
    }

    void TearDown() override
    {
        if (verificationListener)
            verificationListener->cancel();
        // Each device is taken down in a fixed order: its listeners are cancelled, its core is
        // reset, the event loop settles, and only then are the databases closed, as the core works
        // on the same files. Every part is checked first, because startDevice() may have stopped
        // halfway.
        for (auto* device : {laptop.get(), phone.get()}) {
            if (!device)
                continue;
            if (device->verificationListener)
                device->verificationListener->cancel();
            if (device->syncListener)
                device->syncListener->cancel();
            if (device->library)
                device->control<void (*)()>("vc_test_reset")();
            settle();
            if (device->app)
                await(device->app->close());
            if (device->matrix)
                await(device->matrix->close());
        }
        // The base class goes last, so that what it set up is still there while the other devices
        // are taken down.
        CoreSyncTest::TearDown();
    }

    corelink::NativeCoreApi& api() { return core->api(); }
    corelink::NativeCoreApi& laptopApi() { return laptop->api(); }

    //! Signs alice in on another device and starts its core's sync there.
    void startDevice(std::unique_ptr<SecondDevice>& slot, const std::string& deviceId, const std::string& name,
                     int verificationTimeoutMs = 0)
    {
        // The device is handed back through the slot, since ASSERT works only in functions that
        // return nothing. A failed ASSERT leaves this function but not the test that called it.
        slot = std::make_unique<SecondDevice>();
        auto& device = *slot;
        ASSERT_TRUE(device.dir.isValid());
        // The loader gives the same instance again when one file is opened twice, and two cores
        // would then share their global state. A copy under another path is loaded as a library of
        // its own, and RTLD_LOCAL keeps its symbols out of the lookup for other libraries.
        const auto copy = device.dir.filePath(QStringLiteral("libvarnel_core_copy.so"));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(StandInControl::libraryPath()), copy));
        device.library = ::dlopen(copy.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(device.library, nullptr);
        device.control<void (*)(int32_t, int32_t, int32_t, int32_t)>("vc_test_set_sync_timing")(2000, 20, 2, 0);
        // Timing and time limit are set before the core starts its sync, so they hold for every
        // flow of this device.
        device.control<void (*)(int32_t)>("vc_test_set_verification_timeout_ms")(verificationTimeoutMs);
        // Logs in over plain HTTP with a device id of its own, so the homeserver lists a new
        // device for the same user. The display name given here is what getDevicesForUser() later
        // reports.
        const auto login = hs->call("POST", "/_matrix/client/v3/login", {},
                                    {{"type", "m.login.password"},
                                     {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}},
                                     {"password", "secret-alice"},
                                     {"device_id", deviceId},
                                     {"initial_device_display_name", name}});
        device.login = {login.at("user_id"), login.at("access_token"), login.at("device_id")};
        QDir(device.dir.path()).mkdir(QStringLiteral("data"));
        const auto data = device.dir.filePath(QStringLiteral("data"));
        device.app = std::make_unique<database::AppDatabase>(data);
        device.matrix = std::make_unique<database::MatrixDatabase>(data);
        // Both databases have answered a query before the core is given the paths of their files.
        await(device.app->connection().select("SELECT 1"));
        await(device.matrix->connection().select("SELECT 1"));
        device.core = std::make_unique<corelink::NativeCore>();
        corelink::NativeCore::LoadOptions options;
        // This is the same file that dlopen() was given above, so control() and the core reach one
        // loaded instance.
        options.libraryPath = copy.toStdString();
        await(device.core->init(options));
        device.api().init(device.app->connection().filePath().toStdString(),
                          device.matrix->connection().filePath().toStdString());
        // The lambda may hold a reference to the device because the object lives on the heap and
        // stays at its address while the slot keeps it.
        device.verificationListener = device.verification.emplace(device.api().createVerificationStream())
                                          .listen([&device](const VerificationEvent& e) { device.events.items.push_back(e); });
        device.syncListener =
            device.sync.emplace(device.api().startSync(device.login.userId, device.login.deviceId, hs->url(),
                                                       device.login.accessToken))
                .listen([&device](const corelink::chat::SyncUpdate& u) {
                    // Once true, the flag stays true: the updates that follow are of other kinds
                    // and would otherwise clear it.
                    device.initialized =
                        device.initialized || std::holds_alternative<corelink::chat::SyncUpdate_Initialized>(u);
                });
        ASSERT_TRUE(spinUntil([&] { return device.initialized; }, std::chrono::seconds(10)));
        // Its keys are on the homeserver once a first call has gone through the account.
        await(device.api().hasSecretStorage(), std::chrono::seconds(10));
    }

    void startLaptop(int verificationTimeoutMs = 0)
    {
        startDevice(laptop, "LAPTOP", "Work laptop (Linux)", verificationTimeoutMs);
    }

    // Not to be confused with SetUp(): this one makes the vault on the first device and answers
    // its recovery key. Tests call it themselves, because some need a homeserver without a vault.
    std::string setUp()
    {
        return await(api().setupSecretStorage(false), std::chrono::seconds(10));
    }

    //! The laptop asks this device; answers the flow id once this device has seen it.
    std::string laptopAsks()
    {
        // The call returns on the laptop before the request has reached this device, so the event
        // is awaited here. Without that wait, accepting the flow could come too early.
        const auto flow = await(laptopApi().startVerification(alice.userId, alice.deviceId), std::chrono::seconds(10));
        EXPECT_TRUE(spinUntil([&] { return events.find<VerificationEvent_RequestReceived>(flow) != nullptr; },
                              std::chrono::seconds(10)));
        return flow;
    }

    //! Both sides get to the emojis of \a flow.
    void bothSeeEmojis(const std::string& flow)
    {
        // This device accepts, as the laptop was the one to ask. Each core learns of the next step
        // through its own sync, so the wait ends only when both have reported that the emojis are
        // ready.
        await(api().acceptVerification(alice.userId, flow), std::chrono::seconds(10));
        ASSERT_TRUE(spinUntil(
            [&] {
                return events.find<VerificationEvent_ReadyForEmojis>(flow)
                       && laptop->events.find<VerificationEvent_ReadyForEmojis>(flow);
            },
            std::chrono::seconds(10)));
    }

    // Asks the homeserver directly and not through the core, so that a test sees what was really
    // stored there.
    json accountData(const std::string& type)
    {
        return hs->call("GET", "/_matrix/client/v3/user/" + pathSegment(alice.userId) + "/account_data/" + type, alice);
    }
};

TEST_F(E2eeTest, SetUpMakesTheVaultTheKeyBackupAndCrossSigning)
{
    const auto key = setUp();
    // The key has 48 letters in twelve groups, and the eleven spaces between them make 59
    // characters.
    ASSERT_EQ(key.size(), 59u) << "twelve groups of four";
    EXPECT_TRUE(varnel::crypto::decodeRecoveryKey(key));
    EXPECT_TRUE(await(api().hasSecretStorage(), std::chrono::seconds(10)));
    EXPECT_TRUE(await(api().isOwnDeviceVerified(), std::chrono::seconds(10)));
    // After a fresh set-up one key serves for both purposes: the backup's key is reported as the
    // very text the user was given.
    EXPECT_EQ(await(api().getBackupDecryptionKey(), std::chrono::seconds(10)), key);

    // The vault is found in two steps: the default entry names a key id, and the entry for that id
    // holds the counter and MAC by which the key is recognised.
    const auto keyId = accountData("m.secret_storage.default_key").at("key").get<std::string>();
    const auto description = accountData("m.secret_storage.key." + keyId);
    EXPECT_EQ(description.at("algorithm"), "m.secret_storage.v1.aes-hmac-sha2");
    EXPECT_TRUE(varnel::crypto::keyMatchesCheck(*varnel::crypto::decodeRecoveryKey(key), description.at("iv"),
                                                description.at("mac")));
    // Each secret is stored under its own type, sealed for the vault's key id. The type name takes
    // part in the decryption, so a secret filed under another name would not open.
    for (const char* secret : {"m.cross_signing.master", "m.cross_signing.self_signing", "m.cross_signing.user_signing",
                               "m.megolm_backup.v1"}) {
        SCOPED_TRACE(secret);
        const auto sealed = accountData(secret).at("encrypted").at(keyId);
        EXPECT_TRUE(varnel::crypto::decryptSecret(*varnel::crypto::decodeRecoveryKey(key), secret,
                                                  {sealed.at("iv"), sealed.at("ciphertext"), sealed.at("mac")}));
    }
    const auto backup = hs->call("GET", "/_matrix/client/v3/room_keys/version", alice);
    EXPECT_EQ(backup.at("algorithm"), "m.megolm_backup.v1.curve25519-aes-sha2");
    // The empty list of devices asks for all devices of the user.
    const auto keys = hs->call("POST", "/_matrix/client/v3/keys/query", alice, {{"device_keys", {{alice.userId, json::array()}}}});
    EXPECT_TRUE(keys.at("master_keys").contains(alice.userId));
    EXPECT_TRUE(keys.at("self_signing_keys").contains(alice.userId));
    EXPECT_TRUE(keys.at("user_signing_keys").contains(alice.userId));
    EXPECT_EQ(keys.at("device_keys").at(alice.userId).at(alice.deviceId).at("signatures").at(alice.userId).size(), 2u)
        << "the device's own signature and the self-signing key's";
    // The event is looked for by hand because it is matched by user and recovery key and not by a
    // flow id.
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& item : events.items)
            if (const auto* e = std::get_if<VerificationEvent_CrossSigningBootstrapped>(&item))
                return e->userId == alice.userId && e->recoveryKey == key;
        return false;
    }));

    // A second set-up without force finds the backup.
    EXPECT_NE(failureOf(api().setupSecretStorage(false)).find("EXISTING_BACKUP_FOUND"), std::string::npos);
}

TEST_F(E2eeTest, TheCryptoStoreKeepsItsSecretsSealed)
{
    const auto key = setUp();
    // The core's record is read through the program's own database connection, which shows the
    // text just as it lies in the file.
    const auto stored = await(matrix->connection().select("SELECT value FROM kv WHERE key = 'e2ee_account'"));
    ASSERT_EQ(stored.size(), 1u);
    const auto text = stored[0].at(0).toQString().toStdString();
    const auto sealed = json::parse(text);
    EXPECT_TRUE(sealed.contains("ciphertext") && sealed.contains("mac") && sealed.contains("iv"));
    // These words would turn up if the account were stored as readable JSON. The recovery key is
    // looked for too, in its unpadded Base64 form.
    for (const char* plain : {"secret_storage_key", "ed25519", "master", "@alice"})
        EXPECT_EQ(text.find(plain), std::string::npos) << plain;
    const auto raw = *varnel::crypto::decodeRecoveryKey(key);
    EXPECT_EQ(text.find(varnel::crypto::base64Unpadded(raw)), std::string::npos);
}

TEST_F(E2eeTest, ASecondDeviceRecoversWithTheKeyAndAWrongKeyFails)
{
    const auto key = setUp();
    startLaptop();
    // The vault belongs to the user and lies on the homeserver, so the laptop sees it at once.
    // That alone neither verifies the laptop nor gives it the backup's key.
    EXPECT_TRUE(await(laptopApi().hasSecretStorage(), std::chrono::seconds(10)));
    EXPECT_FALSE(await(laptopApi().isOwnDeviceVerified(), std::chrono::seconds(10)));
    EXPECT_FALSE(await(laptopApi().getBackupDecryptionKey(), std::chrono::seconds(10)));

    const std::string wrongForm = "EsSzykH7LCZx7CaecmKDwcmYJRXiYbtu8iQ3t8EznRwKpUY2";
    const auto otherKey = varnel::crypto::encodeRecoveryKey(varnel::crypto::randomBytes(32));
    // The two keys fail at different points. The first has its last letter changed and does not
    // decode at all, while the second is well formed but made of random bytes, so it is simply not
    // this vault's key. Both are reported under the same error name.
    for (const auto& wrong : {wrongForm, otherKey}) {
        const auto failure = failureOf(laptopApi().restoreSecretStorage(wrong));
        EXPECT_NE(failure.find("invalid_recovery_key"), std::string::npos) << failure;
        EXPECT_EQ(failure.find(wrong), std::string::npos) << "the key stays out of the message";
    }
    EXPECT_FALSE(await(laptopApi().isOwnDeviceVerified(), std::chrono::seconds(10)));

    // The key is entered without its spaces, 48 characters in place of 59, and must work all the
    // same. The key that is reported afterwards has the spaces again.
    std::string plain;
    for (char c : key)
        if (c != ' ')
            plain += c;
    await(laptopApi().restoreSecretStorage(plain), std::chrono::seconds(10));
    EXPECT_TRUE(await(laptopApi().isOwnDeviceVerified(), std::chrono::seconds(10)));
    EXPECT_EQ(await(laptopApi().getBackupDecryptionKey(), std::chrono::seconds(10)), key);
    const auto devices = await(api().getDevicesForUser(alice.userId), std::chrono::seconds(10));
    ASSERT_EQ(devices.size(), 2u);
    // The order of the devices is not relied on. If neither were the laptop, the next check would
    // fail.
    const auto& other = devices[0].deviceId == "LAPTOP" ? devices[0] : devices[1];
    EXPECT_EQ(other.deviceId, "LAPTOP");
    EXPECT_EQ(other.displayName, std::optional<std::string>("Work laptop (Linux)"));
    EXPECT_TRUE(other.isCrossSigned);
}

TEST_F(E2eeTest, AnOldKeyBackupIsFoundAndOpensWithItsOwnKey)
{
    // The backup is made directly on the homeserver, which learns only the public key. The private
    // half stays in the test and later acts as the user's old recovery key.
    const auto backupKey = varnel::crypto::x25519Generate();
    hs->call("POST", "/_matrix/client/v3/room_keys/version", alice,
             {{"algorithm", "m.megolm_backup.v1.curve25519-aes-sha2"},
              {"auth_data", {{"public_key", varnel::crypto::base64Unpadded(backupKey.publicKey)}}}});
    // A key backup alone is no secret storage, yet it is enough to make a set-up without force
    // stop.
    EXPECT_FALSE(await(api().hasSecretStorage(), std::chrono::seconds(10)));
    const auto found = coreFailureOf(api().setupSecretStorage(false));
    EXPECT_NE(found.text.find("EXISTING_BACKUP_FOUND"), std::string::npos) << found.text;
    // The program decides by this code and not by the text, so both are checked.
    EXPECT_EQ(found.code, corelink::NativeCoreErrorCode::ExistingBackupFound) << found.text;

    EXPECT_NE(failureOf(api().restoreSecretStorage(varnel::crypto::encodeRecoveryKey(varnel::crypto::randomBytes(32))))
                  .find("invalid_recovery_key"),
              std::string::npos);
    // The backup's private key is written in the form of a recovery key, and that opens the backup
    // although there is no vault.
    const auto key = varnel::crypto::encodeRecoveryKey(backupKey.privateKey);
    await(api().restoreSecretStorage(key), std::chrono::seconds(10));
    EXPECT_TRUE(await(api().getBackupDecryptionKey(), std::chrono::seconds(10)));

    // With force the old backup gives way to a new vault.
    const auto fresh = await(api().setupSecretStorage(true), std::chrono::seconds(10));
    EXPECT_TRUE(await(api().hasSecretStorage(), std::chrono::seconds(10)));
    // The backup now answers with the new vault's key, so the old one has been replaced.
    EXPECT_EQ(await(api().getBackupDecryptionKey(), std::chrono::seconds(10)), fresh);
}

TEST_F(E2eeTest, AResetTheHomeserverWillNotAuthoriseIsReportedAsUnsupported)
{
    setUp();
    // The reply is scripted only after setUp(), whose own upload of the cross-signing keys has to
    // go through. A 401 that lists login stages is how a Matrix homeserver asks for further proof
    // of identity, and the forced set-up must report that as a kind of its own.
    hs->script("POST", "/_matrix/client/v3/keys/device_signing/upload", 401,
               {{"flows", {{{"stages", {"m.login.password"}}}}}, {"params", json::object()}, {"session", "s1"}}, 2);
    const auto failure = coreFailureOf(api().setupSecretStorage(true));
    EXPECT_NE(failure.text.find("CROSS_SIGNING_RESET_UNSUPPORTED"), std::string::npos) << failure.text;
    EXPECT_EQ(failure.code, corelink::NativeCoreErrorCode::CrossSigningResetUnsupported) << failure.text;
}

TEST_F(E2eeTest, TwoDevicesOfOneUserVerifyEachOtherWithTheSameEmojis)
{
    setUp();
    startLaptop();
    const auto flow = laptopAsks();
    bothSeeEmojis(flow);
    const auto here = await(api().getVerificationEmojis(alice.userId, flow), std::chrono::seconds(10));
    const auto there = await(laptopApi().getVerificationEmojis(alice.userId, flow), std::chrono::seconds(10));
    ASSERT_EQ(here.size(), 7u);
    // The emojis are compared as the two cores report them, each having worked them out on its own
    // side of the flow.
    EXPECT_EQ(here, there);

    // Both users have to confirm. The laptop goes first here, and the three-device test below
    // confirms in the other order.
    await(laptopApi().confirmVerification(alice.userId, flow), std::chrono::seconds(10));
    await(api().confirmVerification(alice.userId, flow), std::chrono::seconds(10));
    ASSERT_TRUE(spinUntil(
        [&] {
            return events.find<VerificationEvent_Done>(flow) && laptop->events.find<VerificationEvent_Done>(flow);
        },
        std::chrono::seconds(10)));
    EXPECT_TRUE(events.find<VerificationEvent_Confirmed>(flow));
    EXPECT_TRUE(laptop->events.find<VerificationEvent_Confirmed>(flow));
    EXPECT_FALSE(events.find<VerificationEvent_Cancelled>(flow));

    EXPECT_TRUE(await(laptopApi().isOwnDeviceVerified(), std::chrono::seconds(10)));
    EXPECT_TRUE(await(api().isOwnDeviceVerified(), std::chrono::seconds(10)));
    const auto devices = await(api().getDevicesForUser(alice.userId), std::chrono::seconds(10));
    // The two flags say different things: isVerified is this device's own finding from the emojis,
    // while isCrossSigned means that the account's keys have signed the device.
    for (const auto& d : devices) {
        if (d.deviceId == "LAPTOP") {
            EXPECT_TRUE(d.isVerified) << "verified here by the emojis";
            EXPECT_TRUE(d.isCrossSigned);
        }
    }
    // The laptop trusts the account's master key now, so it sees this device cross-signed.
    for (const auto& d : await(laptopApi().getDevicesForUser(alice.userId), std::chrono::seconds(10))) {
        if (d.deviceId == alice.deviceId) {
            EXPECT_TRUE(d.isVerified && d.isCrossSigned);
        }
    }
}

TEST_F(E2eeTest, CancellingWhileTheEmojisShowTellsTheOtherSideTheyDidNotMatch)
{
    setUp();
    startLaptop();
    const auto flow = laptopAsks();
    bothSeeEmojis(flow);
    // Once the emojis are on the screen, cancelling counts as saying that they differ. The laptop
    // gets that as a readable reason, while this side's event carries the code m.mismatched_sas.
    await(api().cancelVerification(alice.userId, flow), std::chrono::seconds(10));
    ASSERT_TRUE(spinUntil([&] { return laptop->events.find<VerificationEvent_Cancelled>(flow) != nullptr; },
                          std::chrono::seconds(10)));
    EXPECT_NE(laptop->events.find<VerificationEvent_Cancelled>(flow)->reason.find("did not match"), std::string::npos);
    ASSERT_TRUE(events.find<VerificationEvent_Cancelled>(flow));
    EXPECT_NE(events.find<VerificationEvent_Cancelled>(flow)->reason.find("m.mismatched_sas"), std::string::npos);
    // A cancelled flow cannot be taken up again: confirming it afterwards fails with flow_state
    // and leaves the laptop unverified.
    EXPECT_NE(failureOf(laptopApi().confirmVerification(alice.userId, flow)).find("flow_state"), std::string::npos);
    EXPECT_FALSE(await(laptopApi().isOwnDeviceVerified(), std::chrono::seconds(10)));
    EXPECT_FALSE(events.find<VerificationEvent_Done>(flow));
}

TEST_F(E2eeTest, CancellingARequestIsTheUsersCancellation)
{
    setUp();
    startLaptop();
    const auto flow = laptopAsks();
    // The request has not been accepted and no emojis have been shown, so this counts as an
    // ordinary cancellation and not as a mismatch.
    await(laptopApi().cancelVerification(alice.userId, flow), std::chrono::seconds(10));
    ASSERT_TRUE(spinUntil([&] { return events.find<VerificationEvent_Cancelled>(flow) != nullptr; },
                          std::chrono::seconds(10)));
    EXPECT_NE(events.find<VerificationEvent_Cancelled>(flow)->reason.find("user cancelled"), std::string::npos);
    // The side that was asked can no longer accept, since the flow has already ended for it.
    EXPECT_NE(failureOf(api().acceptVerification(alice.userId, flow)).find("flow_state"), std::string::npos);
}

TEST_F(E2eeTest, ARequestNobodyAnswersTimesOutOnBothSides)
{
    setUp();
    // Only the laptop's core is given this limit of 300 milliseconds, and this device never
    // accepts. The laptop reports the time-out in words, and this side's event carries the code
    // m.timeout.
    startLaptop(300);
    const auto flow = laptopAsks();
    ASSERT_TRUE(spinUntil(
        [&] {
            return laptop->events.find<VerificationEvent_Cancelled>(flow) && events.find<VerificationEvent_Cancelled>(flow);
        },
        std::chrono::seconds(10)));
    EXPECT_NE(laptop->events.find<VerificationEvent_Cancelled>(flow)->reason.find("timed out"), std::string::npos);
    EXPECT_NE(events.find<VerificationEvent_Cancelled>(flow)->reason.find("m.timeout"), std::string::npos);
}

TEST_F(E2eeTest, AMessageOutOfTurnCancelsTheFlow)
{
    setUp();
    startLaptop();
    // The request is left unaccepted, so no keys have been exchanged when the MAC below arrives.
    const auto flow = laptopAsks();
    // The laptop's token sends a MAC before any key was exchanged.
    hs->call("PUT", "/_matrix/client/v3/sendToDevice/m.key.verification.mac/stray1", laptop->login,
             {{"messages", {{alice.userId, {{alice.deviceId, {{"transaction_id", flow}, {"mac", json::object()},
                                                              {"keys", "x"}}}}}}}});
    // The wait covers both sides, because a message out of turn must end the flow for the two of
    // them and not only where it arrived.
    ASSERT_TRUE(spinUntil(
        [&] {
            return events.find<VerificationEvent_Cancelled>(flow) && laptop->events.find<VerificationEvent_Cancelled>(flow);
        },
        std::chrono::seconds(10)));
    EXPECT_NE(events.find<VerificationEvent_Cancelled>(flow)->reason.find("m.unexpected_message"), std::string::npos);
}

TEST_F(E2eeTest, AForgedMacIsAKeyMismatch)
{
    setUp();
    startLaptop();
    const auto flow = laptopAsks();
    bothSeeEmojis(flow);
    // Before the laptop's own MAC leaves, another one arrives with its flow id.
    hs->call("PUT", "/_matrix/client/v3/sendToDevice/m.key.verification.mac/forged1", laptop->login,
             {{"messages",
               {{alice.userId,
                 {{alice.deviceId,
                   {{"transaction_id", flow}, {"mac", {{"ed25519:LAPTOP", "AAAA"}}}, {"keys", "AAAA"}}}}}}}});
    // Only this side confirms. The laptop never does, so the MAC that is checked here can only be
    // the one sent above, and its value does not fit the laptop's key.
    await(api().confirmVerification(alice.userId, flow), std::chrono::seconds(10));
    ASSERT_TRUE(spinUntil([&] { return events.find<VerificationEvent_Cancelled>(flow) != nullptr; },
                          std::chrono::seconds(10)));
    EXPECT_NE(events.find<VerificationEvent_Cancelled>(flow)->reason.find("m.key_mismatch"), std::string::npos);
    EXPECT_FALSE(events.find<VerificationEvent_Done>(flow));
    // A failed check must leave no trace of trust: the laptop is neither verified here nor signed
    // by the account.
    for (const auto& d : await(api().getDevicesForUser(alice.userId), std::chrono::seconds(10))) {
        if (d.deviceId == "LAPTOP") {
            EXPECT_FALSE(d.isVerified || d.isCrossSigned);
        }
    }
}

TEST_F(E2eeTest, OneDeviceSetsUpASecondIsVerifiedByEmojisAndAThirdRecoversWithTheKey)
{
    const auto key = setUp();
    startLaptop();
    const auto flow = laptopAsks();
    bothSeeEmojis(flow);
    await(api().confirmVerification(alice.userId, flow), std::chrono::seconds(10));
    await(laptopApi().confirmVerification(alice.userId, flow), std::chrono::seconds(10));
    // The laptop confirmed last, and its own Done event is awaited before its state is read.
    ASSERT_TRUE(spinUntil([&] { return laptop->events.find<VerificationEvent_Done>(flow) != nullptr; },
                          std::chrono::seconds(10)));
    EXPECT_TRUE(await(laptopApi().isOwnDeviceVerified(), std::chrono::seconds(10)));

    // The phone takes no part in the emojis. It starts out unverified and gains its trust from the
    // recovery key alone, which the first device made.
    startDevice(phone, "PHONE", "Phone");
    EXPECT_FALSE(await(phone->api().isOwnDeviceVerified(), std::chrono::seconds(10)));
    await(phone->api().restoreSecretStorage(key), std::chrono::seconds(10));
    EXPECT_TRUE(await(phone->api().isOwnDeviceVerified(), std::chrono::seconds(10)));

    // Every device sees the other two signed by the account's cross-signing.
    for (auto* device : {&api(), &laptopApi(), &phone->api()}) {
        const auto devices = await(device->getDevicesForUser(alice.userId), std::chrono::seconds(10));
        // The list includes the device that asks, so three entries are expected on each. The
        // laptop and the phone never verified each other, yet each sees the other as signed,
        // because both trust the same account keys.
        ASSERT_EQ(devices.size(), 3u);
        for (const auto& d : devices)
            EXPECT_TRUE(d.isCrossSigned) << d.deviceId;
    }
}

} // namespace
} // namespace pellum::test
