// Secret storage, key backup, devices and attachments against the stand-in core.
#include "corelink/NativeCoreApi.h"
#include "corelink/NativeCoreException.h"
#include "corelink/crypto/CryptoCalls.h"
#include "corelink/crypto/RecoveryKey.h"
#include "tests/corelink/CoreLinkFixture.h"
#include "tests/corelink/ModuleControl.h"

#include <nlohmann/json.hpp>

#include <QtCore/QFile>

#include <fstream>

namespace pellum::test {
namespace {

using namespace corelink;
using corelink::crypto::RecoveryKey;

const std::string kUser = "@ann:hs.example";
const std::string kKey48 = "EsTc 1234 abcd EFGH 5678 ijkl MNOP 9abc defg HJKL mnop qrst";

// Waits for a call that is expected to fail and returns a copy of its exception, so a test can
// inspect code and message afterwards. Exceptions of unrelated types pass through and fail the
// test, and a call that succeeds ends in the runtime_error below.
template<typename T>
NativeCoreException coreFailure(Future<T> future)
{
    try {
        await(future);
    } catch (const NativeCoreException& e) {
        return e;
    }
    throw std::runtime_error("the call did not fail with NativeCoreException");
}

// The decision rests on the number of letters and digits, not on the length of the text. The
// second case mixes separators and has irregular groups but still holds 48 of them, so it is
// regrouped into twelve fours. With 47 or 49 the input comes back unchanged, dashes included.
TEST(RecoveryKeyTest, FormatsOnlyFortyEightLettersAndDigits)
{
    const std::string plain48 = "EsTc1234abcdEFGH5678ijklMNOP9abcdefgHJKLmnopqrst";
    const std::string raw47 = "EsTc-1234-abcd-EFGH-5678-ijkl-MNOP-9abc-defg-HJKL-mnop-qrs";
    struct Case
    {
        std::string in;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {plain48, kKey48},
        {"EsTc-1234 abcd.EFGH_5678ijklMNOP 9abc defg HJKL mnop qrst", kKey48},
        {raw47, raw47}, // 47 letters and digits: kept exactly as the core gave it
        {plain48 + "x", plain48 + "x"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecoveryKey::formatForStorage(c.in), c.stored) << c.in;
}

// Input is refused when nothing is left after the separators are dropped. Length plays no part
// here: " ab-12 " passes as the four characters ab12.
TEST(RecoveryKeyTest, AUserKeyOfSpacesAndDashesIsRefused)
{
    for (const std::string typed : {"", "   ", "- -- -", " \t-"}) {
        try {
            RecoveryKey::fromUserInput(typed);
            ADD_FAILURE() << "accepted [" << typed << "]";
        } catch (const ArgumentError& e) {
            EXPECT_STREQ(e.what(), "Key cannot be empty");
        }
    }
    EXPECT_EQ(RecoveryKey::fromUserInput(" ab-12 "), "ab12");
}

class CryptoCallsTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        startCore();
    }
};

TEST_F(CryptoCallsTest, SetupCreatesSecretStorageAndHandsOutAKeyOfTwelveGroups)
{
    ModuleControl::setAccount(kUser, false, false, true, std::nullopt);
    EXPECT_FALSE(await(api().hasSecretStorage()));
    EXPECT_EQ(await(api().getBackupDecryptionKey()), std::nullopt);
    const auto key = await(api().setupSecretStorage(false));
    EXPECT_EQ(RecoveryKey::lettersAndDigits(key).size(), 48u);
    EXPECT_EQ(RecoveryKey::formatForStorage(key).size(), 59u);
    EXPECT_TRUE(await(api().hasSecretStorage()));
    EXPECT_TRUE(await(api().isOwnDeviceVerified()));
    EXPECT_EQ(await(api().getBackupDecryptionKey()), key);
}

TEST_F(CryptoCallsTest, MarkerErrorsArriveAsStructuredCodes)
{
    // The account has a key backup but no secret storage, and cannot reset cross-signing. Setup
    // with false stops at the existing backup; setup with true gets past that check and stops at
    // the reset, so one account state produces both codes.
    ModuleControl::setAccount(kUser, false, true, false, kKey48);
    const auto existing = coreFailure(api().setupSecretStorage(false));
    EXPECT_EQ(existing.code(), NativeCoreErrorCode::ExistingBackupFound) << existing.message();
    const auto reset = coreFailure(api().setupSecretStorage(true));
    EXPECT_EQ(reset.code(), NativeCoreErrorCode::CrossSigningResetUnsupported) << reset.message();
    // The messages still open with their code words, for the people who read them.
    EXPECT_EQ(existing.message().rfind("EXISTING_BACKUP_FOUND: ", 0), 0u) << existing.message();
    // rfind with start position 0 can match only at the very beginning, so 0 means "starts with";
    // a code word further inside the message would give npos.
    EXPECT_EQ(reset.message().rfind("CROSS_SIGNING_RESET_UNSUPPORTED: ", 0), 0u) << reset.message();
    // Neither failure touched the account.
    EXPECT_FALSE(await(api().hasSecretStorage()));
}

TEST_F(CryptoCallsTest, RestoreChecksTheKeyAndKeepsItOutOfTheCallLog)
{
    ModuleControl::setAccount(kUser, true, true, true, kKey48);
    const auto wrong = coreFailure(api().restoreSecretStorage("AAAA BBBB"));
    EXPECT_EQ(std::string(wrong.what()).find("AAAA"), std::string::npos) << wrong.what();
    EXPECT_FALSE(ModuleControl::cryptoStatus().localKey);

    // fromUserInput drops the spaces, yet the key is read back in the spaced form of kKey48.
    await(api().restoreSecretStorage(RecoveryKey::fromUserInput(kKey48)));
    EXPECT_EQ(await(api().getBackupDecryptionKey()), kKey48);
    EXPECT_TRUE(await(api().isOwnDeviceVerified()));
    // For entries with id 29 both the readable arguments and the raw request bytes are checked,
    // since either of them could carry the key.
    for (const auto& call : control.calls()) {
        if (call.id != 29)
            continue;
        EXPECT_EQ(call.args, std::vector<std::string>{"<redacted>"});
        EXPECT_TRUE(call.request.empty());
    }
}

TEST_F(CryptoCallsTest, FlushUploadsWaitingKeysOnce)
{
    // Five keys wait, but without a local backup key the flush fails and leaves them waiting. Once
    // a key is set, the first flush reports 5 and the second 0, because uploaded keys no longer
    // count as waiting.
    ModuleControl::setPendingKeys(5);
    const auto noBackup = coreFailure(api().flushBackupKeys());
    EXPECT_EQ(noBackup.message().rfind("no_key_backup: ", 0), 0u);
    ModuleControl::setLocalKey(kKey48);
    EXPECT_EQ(await(api().flushBackupKeys()), 5u);
    EXPECT_EQ(await(api().flushBackupKeys()), 0u);
    await(api().retryDecryption());
    await(api().retryDecryption());
    EXPECT_EQ(ModuleControl::cryptoStatus().retries, 2);
}

// The lookup filters by user, so bob's device is not among ann's two. OLD is not verified itself,
// but its cross-signed flag is enough for countsAsVerified. An unknown user gives an empty list,
// not a failure.
TEST_F(CryptoCallsTest, DevicesOfAUserComeWithTheirFlags)
{
    ModuleControl::addDevice(kUser, "THIS", "Pellum (Linux)", true, false);
    ModuleControl::addDevice(kUser, "OLD", std::nullopt, false, true);
    ModuleControl::addDevice("@bob:hs.example", "BOB", "Bob", true, true);
    const auto devices = await(api().getDevicesForUser(kUser));
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], (corelink::crypto::DeviceInfo{"THIS", "Pellum (Linux)", true, false}));
    EXPECT_EQ(devices[1], (corelink::crypto::DeviceInfo{"OLD", std::nullopt, false, true}));
    EXPECT_TRUE(devices[1].countsAsVerified());
    EXPECT_TRUE(await(api().getDevicesForUser("@nobody:hs.example")).empty());
}

// The order matters: until ensureKeysUploaded has run, the session call fails and records no
// session. The same call then succeeds, and the status lists that user once.
TEST_F(CryptoCallsTest, BridgePreparationUploadsKeysBeforeASession)
{
    const auto early = coreFailure(api().ensureSessionForUser("@whatsappbot:hs.example"));
    EXPECT_EQ(early.message().rfind("keys_not_uploaded: ", 0), 0u);
    await(api().ensureKeysUploaded());
    await(api().ensureSessionForUser("@whatsappbot:hs.example"));
    EXPECT_EQ(ModuleControl::cryptoStatus().sessions, std::vector<std::string>{"@whatsappbot:hs.example"});
    EXPECT_EQ(coreFailure(api().ensureSessionForUser("")).message().rfind("invalid_user_id: ", 0), 0u);
}

TEST_F(CryptoCallsTest, CallsBeforeTheCoreLinkIsUpFailThroughTheirResult)
{
    NativeCore fresh;
    // This line stands outside EXPECT_THROW because the call itself must not throw on an
    // uninitialised core; the StateError travels in the future and appears only when it is
    // awaited.
    auto pending = corelink::crypto::hasSecretStorage(fresh);
    EXPECT_THROW(await(pending), StateError);
}

class AttachmentTest : public CryptoCallsTest
{
protected:
    std::string path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }

    // The stream closes on return, so the bytes are flushed before decryptFile opens the path. An
    // existing file is truncated, which lets several cases reuse one name.
    static void writeFile(const std::string& p, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> readFile(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        // The iterators cannot convert to uint8_t, so the braces pick the vector's range
        // constructor. A file that cannot be opened yields an empty vector.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(AttachmentTest, EncryptedBytesDecryptBackToThePlainFile)
{
    std::vector<uint8_t> plain(200000);
    // i * 7 alone would repeat every 256 bytes; the i / 251 term shifts the pattern. At i = 300
    // the sum is 2100 + 1 = 2101, stored as 53.
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const auto encrypted = await(api().encryptAttachmentBytes(plain));
    ASSERT_EQ(encrypted.bytes.size(), plain.size()); // CTR adds nothing
    EXPECT_NE(encrypted.bytes, plain);

    const auto file = nlohmann::json::parse(encrypted.fileJson);
    EXPECT_FALSE(file.contains("url"));
    EXPECT_EQ(file["key"]["alg"], "A256CTR");
    EXPECT_EQ(file["v"], "v2");
    EXPECT_TRUE(file["hashes"].contains("sha256"));

    const auto enc = path("photo.jpg.2b0e6f7a-3c1d-4e5f-9a8b-7c6d5e4f3a2b.enc");
    writeFile(enc, encrypted.bytes);
    await(api().decryptFile(enc, path("photo.jpg"), encrypted.fileJson));
    EXPECT_EQ(readFile(path("photo.jpg")), plain);

    // Each attachment gets its own key and nonce.
    EXPECT_NE(await(api().encryptAttachmentBytes(plain)).bytes, encrypted.bytes);
}

TEST_F(AttachmentTest, ATamperedHashOrFileIsRefusedAndNothingIsWritten)
{
    const std::vector<uint8_t> plain = {'s', 'e', 'c', 'r', 'e', 't'};
    const auto encrypted = await(api().encryptAttachmentBytes(plain));
    auto wrongHash = nlohmann::json::parse(encrypted.fileJson);
    wrongHash["hashes"]["sha256"] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    auto flipped = encrypted.bytes;
    // In CTR mode a flipped ciphertext bit flips just the same plaintext bit, here giving
    // "recret". The cipher itself would not notice, so the hash has to catch it.
    flipped[0] ^= 1;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> ciphertext;
        std::string fileJson;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"hash replaced", encrypted.bytes, wrongHash.dump(), "hash_mismatch: "},
        {"ciphertext changed", flipped, encrypted.fileJson, "hash_mismatch: "},
        {"not json", encrypted.bytes, "{", "invalid_file_info: "},
        {"short key", encrypted.bytes,
         [&] {
             // The hash still fits the ciphertext, so the refusal must come from the key: four
             // characters cannot hold the 32 bytes that AES-256 needs.
             auto j = nlohmann::json::parse(encrypted.fileJson);
             j["key"]["k"] = "AAAA";
             return j.dump();
         }(),
         "invalid_file_info: "},
    };
    for (const auto& c : cases) {
        const auto enc = path("doc.pdf.enc");
        writeFile(enc, c.ciphertext);
        const auto failure = coreFailure(api().decryptFile(enc, path("doc.pdf"), c.fileJson));
        EXPECT_EQ(failure.message().rfind(c.code, 0), 0u) << c.name << ": " << failure.message();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path("doc.pdf")))) << c.name;
        // The key inside the file object never reaches the call log.
        EXPECT_EQ(control.calls().back().args.back(), "<redacted>");
    }
}

} // namespace
} // namespace pellum::test
