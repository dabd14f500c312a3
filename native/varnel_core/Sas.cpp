/*
 * Computes the values two devices compare in a Matrix SAS verification: emoji and MACs from the
 * shared secret, and the commitment from a public key and the start content. The functions keep no
 * state; sasInfo builds the info string that sasEmojis expects.
 */
#include "native/varnel_core/Sas.h"

#include "core/verification/SasEmojiTable.h"

#include <stdexcept>

namespace varnel::crypto {

std::string sasInfo(const SasParty& starting, const SasParty& accepting, const std::string& transactionId)
{
    // The starting party comes first on both devices, whichever one is computing; with the parties
    // swapped, HKDF would give other bytes and the emoji would differ.
    return "MATRIX_KEY_VERIFICATION_SAS|" + starting.userId + "|" + starting.deviceId + "|" + starting.publicKey + "|"
           + accepting.userId + "|" + accepting.deviceId + "|" + accepting.publicKey + "|" + transactionId;
}

std::array<int, 7> sasEmojiIndices(const Bytes& sasBytes)
{
    if (sasBytes.size() < 6)
        throw std::invalid_argument("the emoji take 6 SAS bytes");
    uint64_t bits = 0;
    // The first byte ends up most significant: 0x01 then 0x80 give 0x0180. Without the unsigned
    // cast, a byte of 0x80 or more could sign-extend over the bits already collected.
    for (int i = 0; i < 6; ++i)
        bits = (bits << 8) | static_cast<unsigned char>(sasBytes[static_cast<std::size_t>(i)]);
    std::array<int, 7> out{};
    for (int i = 0; i < 7; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<int>((bits >> (42 - 6 * (i + 1))) & 63);
    return out;
}

std::vector<std::string> sasEmojis(const Bytes& sharedSecret, const std::string& info)
{
    std::vector<std::string> out;
    for (int index : sasEmojiIndices(hkdfSha256(sharedSecret, {}, info, 6)))
        out.emplace_back(pellum::verification::kSasEmojis[static_cast<std::size_t>(index)].emoji);
    return out;
}

std::string sasMac(const Bytes& sharedSecret, const std::string& senderUserId, const std::string& senderDeviceId,
                   const std::string& receiverUserId, const std::string& receiverDeviceId,
                   const std::string& transactionId, const std::string& keyId, const std::string& input)
{
    // Joined without separators, unlike sasInfo. Sender and receiver follow the direction of the
    // MAC, so a device checking a received one puts the other device first.
    const std::string info = "MATRIX_KEY_VERIFICATION_MAC" + senderUserId + senderDeviceId + receiverUserId
                             + receiverDeviceId + transactionId + keyId;
    return base64Unpadded(hmacSha256(hkdfSha256(sharedSecret, {}, info, 32), input));
}

std::string sasCommitment(const std::string& publicKey, const std::string& canonicalStart)
{
    return base64Unpadded(sha256(publicKey + canonicalStart));
}

} // namespace varnel::crypto
