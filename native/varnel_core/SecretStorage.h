#pragma once

#include "native/varnel_core/CryptoPrimitives.h"

#include <optional>
#include <string>

namespace varnel::crypto {

//! The algorithm name of secret-storage keys and of the secrets they encrypt.
inline constexpr const char* kSecretStorageAlgorithm = "m.secret_storage.v1.aes-hmac-sha2";

//! The recovery key of a 32-byte secret-storage key: 0x8B 0x01, the key and an XOR parity
//! byte, in base58 (48 characters, no spaces).
std::string encodeRecoveryKey(const Bytes& key);
//! The secret-storage key of a recovery key, spaces and other whitespace ignored; none
//! when the text is not base58, or its prefix, length or parity is wrong.
std::optional<Bytes> decodeRecoveryKey(const std::string& text);

//! One secret as account data holds it under its key id: base64 texts.
struct EncryptedSecret
{
    std::string iv;
    std::string ciphertext;
    std::string mac;
};

//! AES-256-CTR with HMAC-SHA-256, keys from HKDF-SHA-256 of \a key with the secret's
//! \a name as info. A fresh counter block unless \a iv is given (tests).
EncryptedSecret encryptSecret(const Bytes& key, const std::string& name, const Bytes& plaintext,
                              const std::optional<Bytes>& iv = std::nullopt);
//! None when the MAC does not match (a wrong key or a changed secret).
std::optional<Bytes> decryptSecret(const Bytes& key, const std::string& name, const EncryptedSecret& secret);
//! The check a key's description carries: 32 zero bytes encrypted under the empty name.
EncryptedSecret keyCheck(const Bytes& key, const std::optional<Bytes>& iv = std::nullopt);
//! Whether \a key is the key whose description holds \a iv and \a mac.
bool keyMatchesCheck(const Bytes& key, const std::string& iv, const std::string& mac);

} // namespace varnel::crypto
