#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varnel::crypto {

//! Raw bytes; std::string so that keys, JSON and HTTP bodies share one type.
using Bytes = std::string;

//! \a count bytes from the operating system's generator (OpenSSL's RAND_bytes).
Bytes randomBytes(std::size_t count);
Bytes sha256(const Bytes& data);
Bytes hmacSha256(const Bytes& key, const Bytes& data);
//! HKDF-SHA-256 (RFC 5869): \a length bytes from \a ikm with \a salt and \a info.
Bytes hkdfSha256(const Bytes& ikm, const Bytes& salt, const Bytes& info, std::size_t length);
//! AES-256 in CTR mode with a 16-byte initial counter block; encrypts and decrypts alike.
Bytes aes256Ctr(const Bytes& key, const Bytes& iv, const Bytes& data);

//! Standard base64, padded as Matrix' secret storage writes it.
std::string base64(const Bytes& data);
//! Unpadded base64, the Matrix form of keys and signatures.
std::string base64Unpadded(const Bytes& data);
//! Either form (and the URL-safe alphabet); none when \a text is not base64.
std::optional<Bytes> fromBase64(const std::string& text);
//! Base58 with the Bitcoin alphabet (as Matrix recovery keys use it).
std::string base58(const Bytes& data);
std::optional<Bytes> fromBase58(const std::string& text);

//! A key pair of raw 32-byte keys (X25519 or Ed25519; for Ed25519 the private part is the seed).
struct KeyPair
{
    Bytes privateKey;
    Bytes publicKey;
};
KeyPair x25519Generate();
KeyPair x25519FromPrivate(const Bytes& privateKey);
//! The shared secret of \a ownPrivate and \a peerPublic; throws on a bad peer key.
Bytes x25519Agree(const Bytes& ownPrivate, const Bytes& peerPublic);
KeyPair ed25519Generate();
KeyPair ed25519FromSeed(const Bytes& seed);
Bytes ed25519Sign(const Bytes& seed, const Bytes& message);
bool ed25519Verify(const Bytes& publicKey, const Bytes& message, const Bytes& signature);

//! Constant-time comparison.
bool sameBytes(const Bytes& a, const Bytes& b);

} // namespace varnel::crypto
