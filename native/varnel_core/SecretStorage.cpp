/*
 * Converts secret-storage keys to and from recovery keys, and encrypts, decrypts and checks
 * secrets with them. Both encryption and decryption derive their key pair through keysFor from the
 * storage key and the secret's name, so a secret opens only under the name it was encrypted with.
 * Checking a key repeats the encryption of a known plaintext with the stored iv and compares MACs.
 */
#include "native/varnel_core/SecretStorage.h"

#include <stdexcept>

namespace varnel::crypto {

namespace {

constexpr unsigned char kPrefix[] = {0x8B, 0x01};
constexpr std::size_t kKeySize = 32;

struct SecretKeys
{
    Bytes aes;
    Bytes mac;
};

SecretKeys keysFor(const Bytes& key, const std::string& name)
{
    // One 64-byte output is split in two: bytes 0 to 31 encrypt, bytes 32 to 63 authenticate.
    const auto both = hkdfSha256(key, Bytes(32, '\0'), name, 64);
    return {both.substr(0, 32), both.substr(32)};
}

} // namespace

std::string encodeRecoveryKey(const Bytes& key)
{
    if (key.size() != kKeySize)
        throw std::invalid_argument("a secret-storage key has 32 bytes");
    Bytes raw(reinterpret_cast<const char*>(kPrefix), sizeof kPrefix);
    raw += key;
    // The parity covers the prefix too: 0x8B and 0x01 contribute 0x8A, which is then XORed with
    // each key byte. With the prefix and key, that makes 35 bytes before base58.
    unsigned char parity = 0;
    for (unsigned char c : raw)
        parity ^= c;
    raw += static_cast<char>(parity);
    return base58(raw);
}

std::optional<Bytes> decodeRecoveryKey(const std::string& text)
{
    std::string compact;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += c;
    const auto raw = fromBase58(compact);
    if (!raw || raw->size() != sizeof kPrefix + kKeySize + 1)
        return std::nullopt;
    if (static_cast<unsigned char>((*raw)[0]) != kPrefix[0] || static_cast<unsigned char>((*raw)[1]) != kPrefix[1])
        return std::nullopt;
    // The parity byte is included in the loop and cancels the XOR of the others, so an intact key
    // ends at 0.
    unsigned char parity = 0;
    for (unsigned char c : *raw)
        parity ^= c;
    if (parity != 0)
        return std::nullopt;
    return raw->substr(sizeof kPrefix, kKeySize);
}

EncryptedSecret encryptSecret(const Bytes& key, const std::string& name, const Bytes& plaintext,
                              const std::optional<Bytes>& iv)
{
    // A given iv must have 16 bytes, as byte 8 is changed below. The changed counter is the one
    // returned, so decryption starts from the same block.
    Bytes counter = iv ? *iv : randomBytes(16);
    // Bit 63 cleared, so that the counter cannot wrap (as the algorithm requires).
    counter[8] = static_cast<char>(static_cast<unsigned char>(counter[8]) & 0x7f);
    const auto keys = keysFor(key, name);
    const auto ciphertext = aes256Ctr(keys.aes, counter, plaintext);
    return {base64(counter), base64(ciphertext), base64(hmacSha256(keys.mac, ciphertext))};
}

std::optional<Bytes> decryptSecret(const Bytes& key, const std::string& name, const EncryptedSecret& secret)
{
    const auto iv = fromBase64(secret.iv);
    const auto ciphertext = fromBase64(secret.ciphertext);
    const auto mac = fromBase64(secret.mac);
    if (!iv || iv->size() != 16 || !ciphertext || !mac)
        return std::nullopt;
    const auto keys = keysFor(key, name);
    // The MAC is over the raw ciphertext, not its base64 text, and is checked before anything is
    // decrypted.
    if (!sameBytes(hmacSha256(keys.mac, *ciphertext), *mac))
        return std::nullopt;
    return aes256Ctr(keys.aes, *iv, *ciphertext);
}

EncryptedSecret keyCheck(const Bytes& key, const std::optional<Bytes>& iv)
{
    return encryptSecret(key, "", Bytes(32, '\0'), iv);
}

bool keyMatchesCheck(const Bytes& key, const std::string& iv, const std::string& mac)
{
    const auto raw = fromBase64(iv);
    // Rejected here because encryptSecret indexes into the iv without checking its length.
    if (!raw || raw->size() != 16)
        return false;
    const auto check = keyCheck(key, raw);
    const auto want = fromBase64(mac);
    const auto got = fromBase64(check.mac);
    return want && got && sameBytes(*want, *got);
}

} // namespace varnel::crypto
