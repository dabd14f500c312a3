// The encryption building blocks of the stand-in core against vectors worked out apart
// from it (RFC 5869, and Python's cryptography package for the Matrix constructions).
#include "core/verification/SasEmojiTable.h"
#include "native/varnel_core/CryptoPrimitives.h"
#include "native/varnel_core/Sas.h"
#include "native/varnel_core/SecretStorage.h"

#include <gtest/gtest.h>

#include <set>

namespace pellum::test {
namespace {

using namespace varnel::crypto;

// Reads two digits for each byte, so "0b0c" gives the bytes 0x0b and 0x0c. A single digit left at
// the end is ignored, and a pair without a leading hex digit throws from std::stoi.
Bytes hex(const std::string& text)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// Gives 32 bytes that count up by one. counting() runs from 0x00 to 0x1f and counting(1) from 0x01
// to 0x20, so the two differ in every byte and serve as the right key and a wrong one.
Bytes counting(unsigned char from = 0)
{
    Bytes out;
    for (int i = 0; i < 32; ++i)
        out += static_cast<char>(from + i);
    return out;
}

TEST(E2eeCryptoTest, HkdfMatchesTheFirstRfc5869Case)
{
    // The 42 bytes asked for are more than one SHA-256 output of 32, so the expansion has to run a
    // second round and cut its result short.
    const auto okm = hkdfSha256(hex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"), hex("000102030405060708090a0b0c"),
                                hex("f0f1f2f3f4f5f6f7f8f9"), 42);
    EXPECT_EQ(okm, hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"));
}

TEST(E2eeCryptoTest, RecoveryKeysEncodeAndDecodeWithTheirPrefixAndParity)
{
    struct Case
    {
        const char* name;
        Bytes key;
        const char* encoded;
    };
    const Case cases[] = {
        {"counting", counting(), "EsSzykH7LCZx7CaecmKDwcmYJRXiYbtu8iQ3t8EznRwKpUY1"},
        {"zeros", Bytes(32, '\0'), "EsSzygLvVP1bxF1Cv7kEeBQxMxDPbuG5w25TL3b6hfyGKkrd"},
        {"ones", Bytes(32, '\xff'), "EsUK2TRoZKTBCKmvwEDAo6rqtTYuaKzpeJ9f95nM3VHkXbnq"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeRecoveryKey(c.key), c.encoded);
        EXPECT_EQ(decodeRecoveryKey(c.encoded), c.key);
        std::string spaced;
        // Cuts the 48 letters into twelve groups of four with a space before each but the first,
        // the form in which a key is shown to people. Decoding must ignore those spaces.
        for (std::size_t i = 0; i < 48; i += 4)
            spaced += (i ? " " : "") + std::string(c.encoded).substr(i, 4);
        EXPECT_EQ(decodeRecoveryKey(spaced), c.key);
    }
}

TEST(E2eeCryptoTest, ADamagedRecoveryKeyDecodesToNothing)
{
    const std::string good = "EsSzykH7LCZx7CaecmKDwcmYJRXiYbtu8iQ3t8EznRwKpUY1";
    // The same bytes with the parity byte off by one, and a key of another prefix.
    auto raw = *fromBase58(good);
    // Flips the lowest bit of the last byte. The damage is done to the bytes and encoded again, so
    // the text itself is still proper Base58.
    raw.back() = static_cast<char>(raw.back() ^ 1);
    auto otherPrefix = *fromBase58(good);
    otherPrefix[1] = 0x02;
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"parity", base58(raw)},
        {"prefix", base58(otherPrefix)},
        {"one letter changed", "EsSzykH7LCZx7CaecmKDwcmYJRXiYbtu8iQ3t8EznRwKpUY2"},
        {"too short", good.substr(0, 44)},
        {"not base58", "EsSzykH7LCZx7CaecmKDwcmYJRXiYbtu8iQ3t8EznRwKpU0l"},
        {"empty", ""},
    };
    // The other cases damage the text: its last letter changed from 1 to 2, only 44 of its 48
    // letters, the characters 0 and l, which Base58 leaves out, and no text at all. Each must give
    // an empty result and not throw.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeRecoveryKey(c.text));
    }
}

TEST(E2eeCryptoTest, ASecretEncryptsAsTheAlgorithmDefinesAndComesBack)
{
    // A fixed counter makes the result repeatable, so that it can be compared with the vectors.
    const Bytes iv = Bytes(8, '\x11') + Bytes(8, '\x22');
    const auto sealed = encryptSecret(counting(), "m.cross_signing.master", "c2VjcmV0IHNlZWQ", iv);
    EXPECT_EQ(sealed.iv, "EREREREREREiIiIiIiIiIg==");
    // These 20 Base64 letters hold 15 bytes, as many as the secret has characters: the cipher adds
    // no padding.
    EXPECT_EQ(sealed.ciphertext, "FM7Hx9efYSLiMdPQd3dp");
    EXPECT_EQ(sealed.mac, "1zdXEwgdABXZhVocGtJ4Q7V7qH/f/FokKf7mlM9d+ts=");
    EXPECT_EQ(decryptSecret(counting(), "m.cross_signing.master", sealed), "c2VjcmV0IHNlZWQ");
    // Another key, another name or a changed ciphertext fail the MAC.
    EXPECT_FALSE(decryptSecret(counting(1), "m.cross_signing.master", sealed));
    EXPECT_FALSE(decryptSecret(counting(), "m.cross_signing.self_signing", sealed));
    auto changed = sealed;
    // Picks a letter that surely differs, here G for F. The text remains valid Base64, so it is
    // the MAC that has to refuse it.
    changed.ciphertext[0] = changed.ciphertext[0] == 'F' ? 'G' : 'F';
    EXPECT_FALSE(decryptSecret(counting(), "m.cross_signing.master", changed));
}

TEST(E2eeCryptoTest, AKeyCheckTellsTheRightKeyFromAWrongOne)
{
    const Bytes iv = Bytes(8, '\x11') + Bytes(8, '\x22');
    // The check lets a key be recognised without opening any secret: the MAC is worked out again
    // with the same counter and compared.
    const auto check = keyCheck(counting(), iv);
    EXPECT_EQ(check.mac, "GTpUyB+GoP4qhiYYo6YqUi2mqGE0lHfuDbCdhGy5+t4=");
    EXPECT_TRUE(keyMatchesCheck(counting(), check.iv, check.mac));
    EXPECT_FALSE(keyMatchesCheck(counting(1), check.iv, check.mac));
    // Fresh counters each time: two encryptions of one secret differ.
    EXPECT_NE(encryptSecret(counting(), "n", "same").ciphertext, encryptSecret(counting(), "n", "same").ciphertext);
}

TEST(E2eeCryptoTest, SasEmojisFollowFromTheSharedSecret)
{
    const auto alice = x25519FromPrivate(Bytes(32, '\x01'));
    const auto laptop = x25519FromPrivate(Bytes(32, '\x02'));
    EXPECT_EQ(base64Unpadded(alice.publicKey), "pOCSkrZRwni5dyxWn1+puxPZBrRqtoyd+dwrRAn4ogk");
    const auto shared = x25519Agree(alice.privateKey, laptop.publicKey);
    EXPECT_EQ(shared, hex("2ed76ab549b1e73c031eb49c9448f0798aea81b698279a0c3dc3e49fbfc4b953"));
    // Each side combines its own private key with the other's public key, and both must reach the
    // same secret.
    EXPECT_EQ(x25519Agree(laptop.privateKey, alice.publicKey), shared);
    const SasParty starting{"@alice:pellum.test", "ALICEDEV", base64Unpadded(alice.publicKey)};
    const SasParty accepting{"@alice:pellum.test", "LAPTOP", base64Unpadded(laptop.publicKey)};
    const auto info = sasInfo(starting, accepting, "txn42");
    EXPECT_EQ(hkdfSha256(shared, {}, info, 6), hex("8a9a0f0aeef8"));
    EXPECT_EQ(sasEmojiIndices(hex("8a9a0f0aeef8")), (std::array<int, 7>{41, 40, 15, 2, 46, 59, 56}));
    // Light bulb, gift, flower, lion, lock, bell, ball.
    EXPECT_EQ(sasEmojis(shared, info), (std::vector<std::string>{"💡", "🎁", "🌷", "🦁", "🔒", "🔔", "⚽"}));
}

TEST(E2eeCryptoTest, SasMacsAndCommitmentsMatchTheirVectors)
{
    // The shared secret of the emoji test is written out here, so these vectors do not depend on
    // the key agreement.
    const auto shared = hex("2ed76ab549b1e73c031eb49c9448f0798aea81b698279a0c3dc3e49fbfc4b953");
    EXPECT_EQ(sasMac(shared, "@alice:pellum.test", "ALICEDEV", "@alice:pellum.test", "LAPTOP", "txn42",
                     "ed25519:ALICEDEV", "somekeyvalue"),
              "WXoYeTPrTmW6LYfvZM4elrHJcLOsm0EeVkB/B6EJkWA");
    EXPECT_EQ(sasCommitment("zo060cy2M+x7cMF4FKXHbs0CloUFDTRHRboFhw5YfVk", R"({"a":1})"),
              "L0Ak3IxJBdPw3o53/bxBtQ8UdzgwXMz+VwXySbEvu5w");
}

TEST(E2eeCryptoTest, TheEmojiTableHasSixtyFourDistinctEntries)
{
    std::set<std::string> distinct;
    for (const auto& entry : pellum::verification::kSasEmojis)
        distinct.insert(entry.emoji);
    // A set drops duplicates, so an emoji listed twice would leave fewer than 64. The first and
    // last entries are checked as well because the order matters: both devices look up the same
    // numbers.
    EXPECT_EQ(distinct.size(), 64u);
    EXPECT_STREQ(pellum::verification::kSasEmojis[0].emoji, "🐶");
    EXPECT_STREQ(pellum::verification::kSasEmojis[63].emoji, "📌");
}

TEST(E2eeCryptoTest, SignaturesVerifyOnlyForTheirKeyAndMessage)
{
    const auto key = ed25519Generate();
    const auto other = ed25519Generate();
    const auto signature = ed25519Sign(key.privateKey, "message");
    EXPECT_TRUE(ed25519Verify(key.publicKey, "message", signature));
    EXPECT_FALSE(ed25519Verify(key.publicKey, "massage", signature));
    EXPECT_FALSE(ed25519Verify(other.publicKey, "message", signature));
    // The private key also serves as the seed, and a pair made from it has the same public key.
    EXPECT_EQ(ed25519FromSeed(key.privateKey).publicKey, key.publicKey);
}

TEST(E2eeCryptoTest, Base64RoundTripsBothForms)
{
    // Lengths from zero to three cover each padding: "f" is "Zg==", "fo" is "Zm8=" and "foo" is
    // "Zm9v". The last item states its length because its zero byte would otherwise end the
    // string.
    for (const Bytes& data : {Bytes(), Bytes("f"), Bytes("fo"), Bytes("foo"), Bytes("\xff\xfe\x00", 3)}) {
        EXPECT_EQ(fromBase64(base64(data)), data);
        EXPECT_EQ(fromBase64(base64Unpadded(data)), data);
    }
    EXPECT_FALSE(fromBase64("a*b"));
}

} // namespace
} // namespace pellum::test
