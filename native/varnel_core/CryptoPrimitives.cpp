/*
 * Wraps OpenSSL's EVP interface in functions that take and return whole byte strings, next to
 * hand-written base58. X25519 and Ed25519 share one path: raw 32-byte keys become a Key that frees
 * itself, and pairOf() reads both halves back out as raw bytes. OpenSSL failures go through fail()
 * as exceptions, whereas the decoders answer nullopt and ed25519Verify() answers false, because
 * bad input is an expected result there. No state is kept between calls.
 */
#include "native/varnel_core/CryptoPrimitives.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace varnel::crypto {

namespace {

// Bytes is a std::string of char while OpenSSL works on unsigned char; the const and the writable
// overload keep the casts in one place.
const unsigned char* u8(const Bytes& b)
{
    return reinterpret_cast<const unsigned char*>(b.data());
}

unsigned char* u8(Bytes& b)
{
    return reinterpret_cast<unsigned char*>(b.data());
}

// Callers pass fixed texts that name the operation, so no key bytes end up in an exception
// message.
[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string("crypto: ") + what);
}

struct KeyFree
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// The type is an EVP_PKEY_* id. A null context is caught by the same check as a failed keygen,
// since the || chain stops before using it.
Key generate(int type)
{
    EVP_PKEY* key = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(type, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_keygen(ctx.get(), &key) <= 0)
        fail("cannot generate a key");
    return Key(key);
}

Bytes rawPrivate(EVP_PKEY* key)
{
    Bytes out(32, '\0');
    std::size_t len = out.size();
    // OpenSSL reads len as the room in the buffer and overwrites it with the length written, hence
    // the second check.
    if (EVP_PKEY_get_raw_private_key(key, u8(out), &len) <= 0 || len != 32)
        fail("cannot read a private key");
    return out;
}

Bytes rawPublic(EVP_PKEY* key)
{
    Bytes out(32, '\0');
    std::size_t len = out.size();
    if (EVP_PKEY_get_raw_public_key(key, u8(out), &len) <= 0 || len != 32)
        fail("cannot read a public key");
    return out;
}

// The length is checked first so that a wrong size gets its own message; what OpenSSL itself
// rejects is reported as a bad key.
Key privateKey(int type, const Bytes& raw)
{
    if (raw.size() != 32)
        fail("a private key has 32 bytes");
    Key key(EVP_PKEY_new_raw_private_key(type, nullptr, u8(raw), raw.size()));
    if (!key)
        fail("bad private key");
    return key;
}

Key publicKey(int type, const Bytes& raw)
{
    if (raw.size() != 32)
        fail("a public key has 32 bytes");
    Key key(EVP_PKEY_new_raw_public_key(type, nullptr, u8(raw), raw.size()));
    if (!key)
        fail("bad public key");
    return key;
}

// The key is only borrowed. Callers pass get() of a temporary Key, which lives until the full
// expression ends, so both halves are copied out before it is freed.
KeyPair pairOf(EVP_PKEY* key)
{
    return {rawPrivate(key), rawPublic(key)};
}

// A character's index is its digit value, so '1' is digit zero and 'z' is 57.
const char kBase58[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

} // namespace

Bytes randomBytes(std::size_t count)
{
    Bytes out(count, '\0');
    // A count of zero skips the generator and gives an empty string.
    if (count && RAND_bytes(u8(out), static_cast<int>(count)) != 1)
        fail("no random bytes");
    return out;
}

Bytes sha256(const Bytes& data)
{
    Bytes out(32, '\0');
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), u8(out), &len, EVP_sha256(), nullptr) != 1)
        fail("sha256");
    return out;
}

Bytes hmacSha256(const Bytes& key, const Bytes& data)
{
    Bytes out(32, '\0');
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), u8(data), data.size(), u8(out), &len))
        fail("hmac");
    return out;
}

// SHA-256 output is 32 bytes, and HKDF yields at most 255 blocks of it, so a length above 8160
// makes the derive step fail and throws.
Bytes hkdfSha256(const Bytes& ikm, const Bytes& salt, const Bytes& info, std::size_t length)
{
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
    // The context is declared after kdf and so is freed before it; a failed fetch leaves it null
    // and is caught by the check below.
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr,
                                                                  &EVP_KDF_CTX_free);
    if (!ctx)
        fail("no HKDF");
    char digest[] = "SHA256";
    // An empty salt stands for HashLen zero bytes (RFC 5869 2.2); OpenSSL wants it spelt out.
    const Bytes realSalt = salt.empty() ? Bytes(32, '\0') : salt;
    // These entries hold pointers, not copies: digest, realSalt and the arguments must stay alive
    // and unchanged until EVP_KDF_derive returns. The casts drop const only because the
    // constructors take non-const pointers; the derive reads these inputs.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(ikm.data()), ikm.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(realSalt.data()), realSalt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
        OSSL_PARAM_construct_end(),
    };
    Bytes out(length, '\0');
    if (EVP_KDF_derive(ctx.get(), u8(out), length, params) <= 0)
        fail("hkdf");
    return out;
}

// CTR XORs the data with a key stream, so the output is as long as the input and a second call
// with the same key and iv restores it. A key and iv pair must therefore not serve two different
// messages, which would share one key stream.
Bytes aes256Ctr(const Bytes& key, const Bytes& iv, const Bytes& data)
{
    if (key.size() != 32 || iv.size() != 16)
        fail("AES-256-CTR wants a 32-byte key and a 16-byte counter");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    Bytes out(data.size(), '\0');
    int len = 0;
    int tail = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, u8(key), u8(iv)) != 1
        || EVP_EncryptUpdate(ctx.get(), u8(out), &len, u8(data), static_cast<int>(data.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), u8(out) + len, &tail) != 1)
        fail("aes-256-ctr");
    return out;
}

std::string base64(const Bytes& data)
{
    // Every started group of three bytes takes four characters: 4 bytes give 4 * ((4 + 2) / 3) =
    // 8. EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), u8(data), static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string base64Unpadded(const Bytes& data)
{
    auto out = base64(data);
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    return out;
}

std::optional<Bytes> fromBase64(const std::string& text)
{
    std::string padded;
    for (char c : text) {
        // The URL-safe characters are mapped to the standard ones, as EVP_DecodeBlock knows only
        // those.
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
        // Padding is dropped here and rebuilt below, so padded and unpadded text take the same
        // path.
        if (c == '=')
            continue;
        // The cast matters: isalnum is undefined for negative values, which a plain char can hold
        // for non-ASCII bytes.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/')
            return std::nullopt;
        padded += c;
    }
    // One character left over carries six bits, too few for a byte, so no encoder produces that
    // length.
    if (padded.size() % 4 == 1)
        return std::nullopt;
    // EVP_DecodeBlock wants whole groups of four and counts padding as decoded zero bytes. Six
    // characters get pad = 2, decode to 6 bytes and are cut to the 4 real ones.
    const std::size_t pad = (4 - padded.size() % 4) % 4;
    padded.append(pad, '=');
    Bytes out(padded.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(u8(out), reinterpret_cast<const unsigned char*>(padded.data()),
                                  static_cast<int>(padded.size()));
    if (n < 0)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// Leading zero bytes have no weight in a number, so each is written as a '1' of its own. Bytes 00
// 01 00 give '1', then 256 = 4 * 58 + 24, which is "5R": together "15R".
std::string base58(const Bytes& data)
{
    // Big-number division by 58, digits collected least significant first.
    std::vector<unsigned char> number(data.begin(), data.end());
    std::string out;
    std::size_t start = 0;
    while (start < number.size() && number[start] == 0) {
        out += '1';
        ++start;
    }
    std::string digits;
    while (start < number.size()) {
        unsigned remainder = 0;
        for (std::size_t i = start; i < number.size(); ++i) {
            // The remainder is at most 57, so value is at most 57 * 256 + 255 = 14847 and the
            // quotient, at most 255, fits the byte it replaces.
            const unsigned value = remainder * 256 + number[i];
            number[i] = static_cast<unsigned char>(value / 58);
            remainder = value % 58;
        }
        digits += kBase58[remainder];
        // Dividing empties the number from the front; skipping the new zero bytes shortens the
        // next round and ends the loop.
        while (start < number.size() && number[start] == 0)
            ++start;
    }
    out.append(digits.rbegin(), digits.rend());
    return out;
}

// The reverse of base58(): each digit multiplies the big-endian number by 58 and adds itself. For
// "5R", 4 becomes 4 * 58 + 24 = 256, stored as 01 00. Empty text gives empty bytes.
std::optional<Bytes> fromBase58(const std::string& text)
{
    std::vector<unsigned char> number;
    std::size_t zeros = 0;
    while (zeros < text.size() && text[zeros] == '1')
        ++zeros;
    for (std::size_t i = zeros; i < text.size(); ++i) {
        // The search covers exactly 58 characters, so the array's terminating NUL does not count
        // as a digit.
        const char* at = std::char_traits<char>::find(kBase58, 58, text[i]);
        if (!at)
            return std::nullopt;
        unsigned carry = static_cast<unsigned>(at - kBase58);
        for (auto it = number.rbegin(); it != number.rend(); ++it) {
            const unsigned value = *it * 58u + carry;
            *it = static_cast<unsigned char>(value & 0xff);
            carry = value >> 8;
        }
        // What is left of the carry becomes new leading bytes; a zero carry adds none, so the
        // number gets no zero bytes in front.
        while (carry) {
            number.insert(number.begin(), static_cast<unsigned char>(carry & 0xff));
            carry >>= 8;
        }
    }
    Bytes out(zeros, '\0');
    out.append(number.begin(), number.end());
    return out;
}

KeyPair x25519Generate()
{
    return pairOf(generate(EVP_PKEY_X25519).get());
}

KeyPair x25519FromPrivate(const Bytes& raw)
{
    return pairOf(privateKey(EVP_PKEY_X25519, raw).get());
}

// Both keys must have 32 bytes. A peer key of small order makes OpenSSL's derive fail, so it
// throws too instead of giving a secret.
Bytes x25519Agree(const Bytes& ownPrivate, const Bytes& peerPublic)
{
    auto own = privateKey(EVP_PKEY_X25519, ownPrivate);
    auto peer = publicKey(EVP_PKEY_X25519, peerPublic);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(own.get(), nullptr),
                                                                    &EVP_PKEY_CTX_free);
    Bytes out(32, '\0');
    std::size_t len = out.size();
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) <= 0
        || EVP_PKEY_derive(ctx.get(), u8(out), &len) <= 0 || len != 32)
        fail("x25519 key agreement");
    return out;
}

KeyPair ed25519Generate()
{
    return pairOf(generate(EVP_PKEY_ED25519).get());
}

KeyPair ed25519FromSeed(const Bytes& seed)
{
    return pairOf(privateKey(EVP_PKEY_ED25519, seed).get());
}

Bytes ed25519Sign(const Bytes& seed, const Bytes& message)
{
    auto key = privateKey(EVP_PKEY_ED25519, seed);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    Bytes out(64, '\0');
    std::size_t len = out.size();
    // No digest is named because Ed25519 hashes the message itself, which is also why the one-shot
    // EVP_DigestSign is used rather than updates. The same seed and message give the same
    // signature.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), u8(out), &len, u8(message), message.size()) != 1)
        fail("ed25519 signature");
    return out;
}

bool ed25519Verify(const Bytes& publicKeyBytes, const Bytes& message, const Bytes& signature)
{
    // Wrong lengths are answered here rather than through publicKey(), which would throw.
    if (publicKeyBytes.size() != 32 || signature.size() != 64)
        return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, u8(publicKeyBytes), 32));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Only a result of 1 counts as valid; OpenSSL reports a mismatch as 0 and may report other
    // errors as negative values.
    return key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1
           && EVP_DigestVerify(ctx.get(), u8(signature), signature.size(), u8(message), message.size()) == 1;
}

bool sameBytes(const Bytes& a, const Bytes& b)
{
    // The sizes must match first, as CRYPTO_memcmp reads a.size() bytes from both sides.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace varnel::crypto
