#pragma once

#include "native/varnel_core/CryptoPrimitives.h"

#include <array>
#include <string>
#include <vector>

namespace varnel::crypto {

//! Who started a SAS flow (sent m.key.verification.start) and who accepted it.
struct SasParty
{
    std::string userId;
    std::string deviceId;
    //! The party's ephemeral X25519 key, unpadded base64.
    std::string publicKey;
};

//! The HKDF info of the SAS bytes (curve25519-hkdf-sha256).
std::string sasInfo(const SasParty& starting, const SasParty& accepting, const std::string& transactionId);
//! The 7 emoji indices of the first 42 bits of \a sasBytes (at least 6 bytes).
std::array<int, 7> sasEmojiIndices(const Bytes& sasBytes);
//! The 7 emoji of a flow from its shared secret.
std::vector<std::string> sasEmojis(const Bytes& sharedSecret, const std::string& info);

//! The MAC of one key or of the key-id list (hkdf-hmac-sha256.v2), unpadded base64.
//! \a keyId is the key's id ("ed25519:DEVICE") or "KEY_IDS".
std::string sasMac(const Bytes& sharedSecret, const std::string& senderUserId, const std::string& senderDeviceId,
                   const std::string& receiverUserId, const std::string& receiverDeviceId,
                   const std::string& transactionId, const std::string& keyId, const std::string& input);

//! The commitment of an accept: sha256 of the accepter's public key and the canonical
//! JSON of the start content, unpadded base64.
std::string sasCommitment(const std::string& publicKey, const std::string& canonicalStart);

} // namespace varnel::crypto
