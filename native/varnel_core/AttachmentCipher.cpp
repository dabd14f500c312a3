/*
 * Encrypts attachments in memory and decrypts downloaded ones from file to file, with AES-256-CTR
 * and SHA-256 from OpenSSL. encrypt draws a new key and IV for each call and returns the
 * ciphertext with a JSON object that carries key, IV and hash. decryptFile takes such an object
 * back, checks the hash over the whole encrypted file and then decrypts it in chunks. CTR detects
 * no tampering by itself, so the hash check has to come before decryption.
 */
#include "native/varnel_core/AttachmentCipher.h"

#include "core/json/BoundedJson.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace varnel {

namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kIvSize = 16;
constexpr std::size_t kHashSize = 32;
constexpr std::size_t kChunk = 64 * 1024;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using DigestCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Has to stay noreturn: in unbase64 the last branch leaves v unset and ends here.
[[noreturn]] void fail(const std::string& message)
{
    throw std::runtime_error(message);
}

// Gathers bytes in acc and emits one character per six bits. Older bits fall off the top of acc;
// only the lowest ones, 12 at most, are still needed.
std::string base64(const std::vector<uint8_t>& bytes, bool urlSafe)
{
    static const char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const char* table = urlSafe ? kUrl : kStd;
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (uint8_t b : bytes) {
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += table[(acc >> bits) & 0x3f];
        }
    }
    // The 2 or 4 bits left over are filled up with zeros. A 32-byte key has 256 bits: 42 full
    // characters, then one for the last 4 bits, 43 in all.
    if (bits > 0)
        out += table[(acc << (6 - bits)) & 0x3f];
    return out; // unpadded, as the format wants
}

//! Either alphabet, padded or not; throws on anything else.
std::vector<uint8_t> unbase64(const std::string& text, const char* what)
{
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+' || c == '-')
            v = 62;
        else if (c == '/' || c == '_')
            v = 63;
        else if (c == '=')
            break;
        else
            fail(std::string("invalid_file_info: ") + what + " is not base64");
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    // Bits that fill no whole byte are dropped: 43 characters carry 258 bits, which give 32 bytes
    // and 2 spare bits.
    return out;
}

std::vector<uint8_t> randomBytes(std::size_t count)
{
    std::vector<uint8_t> out(count);
    if (RAND_bytes(out.data(), static_cast<int>(count)) != 1)
        fail("crypto_failed: no random bytes");
    return out;
}

CipherCtx ctrContext(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // CTR is symmetric: the same set-up encrypts and decrypts.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, key.data(), iv.data()) != 1)
        fail("crypto_failed: AES-256-CTR unavailable");
    return ctx;
}

// Replaces the content of out rather than appending. CTR is a stream mode, so the output is as
// long as the input, and successive calls on one context continue the same key stream.
void update(EVP_CIPHER_CTX* ctx, const uint8_t* in, std::size_t len, std::vector<uint8_t>& out)
{
    out.resize(len);
    int written = 0;
    if (len > 0 && EVP_EncryptUpdate(ctx, out.data(), &written, in, static_cast<int>(len)) != 1)
        fail("crypto_failed: AES-256-CTR failed");
    out.resize(static_cast<std::size_t>(written));
}

std::vector<uint8_t> sha256(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> digest(kHashSize);
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, EVP_sha256(), nullptr) != 1)
        fail("crypto_failed: SHA-256 failed");
    return digest;
}

std::vector<uint8_t> fileSha256(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("file_unreadable: cannot open the downloaded file");
    DigestCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        fail("crypto_failed: SHA-256 unavailable");
    std::vector<char> buffer(kChunk);
    // The last, short read fails but still delivers bytes, hence the gcount test. With 100000
    // bytes the reads give 65536, then 34464 with the stream failed, then 0, which ends the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    std::vector<uint8_t> digest(kHashSize);
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), digest.data(), &len);
    return digest;
}

struct FileInfo
{
    std::vector<uint8_t> key;
    std::vector<uint8_t> iv;
    std::vector<uint8_t> hash;
};

FileInfo parseFileInfo(const std::string& fileJson)
{
    const auto json = pellum::json::parseOrDiscard(fileJson);
    // Each contains test precedes its lookup because operator[] on a const JSON object requires
    // the key to exist. Text that did not parse fails the is_object test.
    if (!json.is_object() || !json.contains("key") || !json["key"].is_object() || !json.contains("iv")
        || !json["iv"].is_string() || !json.contains("hashes") || !json["hashes"].is_object()
        || !json["hashes"].contains("sha256") || !json["hashes"]["sha256"].is_string())
        fail("invalid_file_info: the encrypted-file object lacks key, iv or hashes.sha256");
    const auto& key = json["key"];
    if (key.value("alg", "") != "A256CTR" || key.value("kty", "") != "oct" || !key.contains("k")
        || !key["k"].is_string())
        fail("invalid_file_info: the key is not an A256CTR octet key");
    FileInfo info{unbase64(key["k"].get<std::string>(), "the key"), unbase64(json["iv"].get<std::string>(), "iv"),
                  unbase64(json["hashes"]["sha256"].get<std::string>(), "the hash")};
    // ctrContext and the hash comparison read 32, 16 and 32 bytes through bare pointers, so the
    // lengths must be settled here.
    if (info.key.size() != kKeySize || info.iv.size() != kIvSize || info.hash.size() != kHashSize)
        fail("invalid_file_info: key, iv or hash has the wrong length");
    return info;
}

} // namespace

AttachmentCipher::Encrypted AttachmentCipher::encrypt(const std::vector<uint8_t>& plain)
{
    const auto key = randomBytes(kKeySize);
    auto iv = randomBytes(kIvSize);
    // The counter half starts at zero so that no file wraps the counter.
    std::fill(iv.begin() + 8, iv.end(), 0);
    auto ctx = ctrContext(key, iv);
    Encrypted out;
    update(ctx.get(), plain.data(), plain.size(), out.bytes);
    // The hash is taken over the ciphertext, so a receiver can check it before decrypting. Only
    // the key uses the URL-safe alphabet; IV and hash use the standard one.
    const nlohmann::json file = {
        {"v", "v2"},
        {"key", {{"kty", "oct"}, {"key_ops", {"encrypt", "decrypt"}}, {"alg", "A256CTR"}, {"k", base64(key, true)},
                 {"ext", true}}},
        {"iv", base64(iv, false)},
        {"hashes", {{"sha256", base64(sha256(out.bytes), false)}}},
    };
    out.fileJson = file.dump();
    // Wiped only after base64 has read it; a plain memset on a dying buffer could be optimised
    // away.
    OPENSSL_cleanse(const_cast<uint8_t*>(key.data()), key.size());
    return out;
}

void AttachmentCipher::decryptFile(const std::string& encryptedPath, const std::string& outputPath,
                                   const std::string& fileJson)
{
    auto info = parseFileInfo(fileJson);
    const auto actual = fileSha256(encryptedPath);
    if (CRYPTO_memcmp(actual.data(), info.hash.data(), kHashSize) != 0)
        fail("hash_mismatch: the downloaded file does not match its SHA-256 hash");
    std::ifstream in(encryptedPath, std::ios::binary);
    // The plain bytes grow under a temporary name beside the target, so a reader of outputPath
    // never meets a half-written file.
    const auto partial = outputPath + ".vc-partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!in || !out)
        fail("file_unwritable: cannot write the plain file");
    auto ctx = ctrContext(info.key, info.iv);
    // The context holds its own key schedule by now, so the raw key is no longer needed.
    OPENSSL_cleanse(info.key.data(), info.key.size());
    std::vector<char> buffer(kChunk);
    std::vector<uint8_t> plain;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        update(ctx.get(), reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<std::size_t>(in.gcount()),
               plain);
        out.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
    }
    // Closing flushes the last bytes, so the stream state tested next covers earlier writes and
    // the flush. Only then does the rename publish the file.
    out.close();
    if (!out || std::rename(partial.c_str(), outputPath.c_str()) != 0) {
        std::remove(partial.c_str());
        fail("file_unwritable: cannot write the plain file");
    }
}

} // namespace varnel
