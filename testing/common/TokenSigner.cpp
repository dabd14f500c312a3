/*
 * Signs JSON claims into compact tokens, checks them again, and supplies hashes and random texts.
 * Signing encodes header and claims, joins them with a dot and appends an HMAC over exactly that
 * text; verifying recomputes the HMAC over the received text before it decodes anything. The
 * secret is the one piece of state, while the hash, expiry and random helpers are static.
 */
#include "testing/common/TokenSigner.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace pellum::standin {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64url(const std::string& in)
{
    std::string out;
    // Old bits may overflow out of the top of value, since each step reads just the lowest ones.
    // The byte 77 gives 77 >> 2 = 19, 'T', and its two leftover bits padded with zeros give 16,
    // 'Q': "TQ", without '=' padding.
    unsigned value = 0;
    int bits = -6;
    for (unsigned char c : in) {
        value = (value << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out += kAlphabet[(value >> bits) & 0x3F];
            bits -= 6;
        }
    }
    if (bits > -6)
        out += kAlphabet[((value << 8) >> (bits + 8)) & 0x3F];
    return out;
}

std::optional<std::string> unbase64url(const std::string& in)
{
    std::string out;
    unsigned value = 0;
    int bits = -8;
    for (char c : in) {
        // The search is limited to 64 characters so that the terminating zero of kAlphabet is no
        // match. Padding with '=' is refused too.
        const char* p = std::char_traits<char>::find(kAlphabet, 64, c);
        if (!p)
            return std::nullopt;
        value = (value << 6) + static_cast<unsigned>(p - kAlphabet);
        bits += 6;
        if (bits >= 0) {
            out += static_cast<char>((value >> bits) & 0xFF);
            bits -= 8;
        }
    }
    return out;
}

std::string hmac(const std::string& key, const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length))
        throw std::runtime_error("HMAC failed");
    return std::string(reinterpret_cast<char*>(digest), length);
}

std::vector<unsigned char> randomBytes(int count)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
    if (RAND_bytes(bytes.data(), count) != 1)
        throw std::runtime_error("No random bytes");
    return bytes;
}

} // namespace

TokenSigner::TokenSigner(std::string secret) : m_secret(std::move(secret))
{
    // Checks the member, as the parameter has already been moved from.
    if (m_secret.size() < 16)
        throw std::invalid_argument("The token secret needs at least 16 characters");
}

std::string TokenSigner::sign(const nlohmann::json& claims) const
{
    const std::string head = base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(claims.dump());
    return head + "." + base64url(hmac(m_secret, head));
}

std::optional<nlohmann::json> TokenSigner::verify(const std::string& token) const
{
    const auto first = token.find('.');
    const auto second = token.find('.', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return std::nullopt;
    const std::string head = token.substr(0, second);
    const std::string expected = base64url(hmac(m_secret, head));
    const std::string given = token.substr(second + 1);
    // CRYPTO_memcmp reads given.size() bytes of both texts, so the lengths must be equal first.
    // Its time does not depend on where they differ.
    if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0)
        return std::nullopt;
    const auto header = unbase64url(token.substr(0, first));
    const auto payload = unbase64url(token.substr(first + 1, second - first - 1));
    if (!header || !payload)
        return std::nullopt;
    // With exceptions off, broken JSON gives a discarded value, which is_object() turns down.
    const auto h = nlohmann::json::parse(*header, nullptr, false);
    if (!h.is_object() || h.value("alg", "") != "HS256")
        return std::nullopt;
    auto claims = nlohmann::json::parse(*payload, nullptr, false);
    if (!claims.is_object())
        return std::nullopt;
    return claims;
}

namespace {

template <typename Bytes>
std::string hexOf(const Bytes& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 0xF];
    }
    return out;
}

} // namespace

bool TokenSigner::unexpired(const nlohmann::json& claims, std::int64_t nowSeconds)
{
    // A missing or non-integer "exp" counts as expired, and so does one equal to nowSeconds: 1000
    // at second 1000 is over.
    return claims.contains("exp") && claims["exp"].is_number_integer() && claims["exp"].get<std::int64_t>() > nowSeconds;
}

std::string TokenSigner::sha256Hex(const std::string& text)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return hexOf(digest);
}

std::string TokenSigner::randomHex(int count)
{
    return hexOf(randomBytes(count));
}

std::string TokenSigner::uuid()
{
    std::string h = randomHex(16);
    h[12] = '4';
    // The variant digit must be 8, 9, a or b. For 'a', 97 - 48 = 49 and 49 & 3 = 1, so it becomes
    // '9'.
    h[16] = "89ab"[(h[16] - '0') & 3];
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

std::string TokenSigner::randomDigits(int count)
{
    std::string out;
    // Bytes from 250 up are dropped, so one draw may fall short and another follows. 137 gives
    // '7', 253 gives nothing.
    while (static_cast<int>(out.size()) < count) {
        for (unsigned char b : randomBytes(count)) {
            if (b < 250 && static_cast<int>(out.size()) < count) // 250 = 25 * 10: no bias
                out += static_cast<char>('0' + b % 10);
        }
    }
    return out;
}

} // namespace pellum::standin
