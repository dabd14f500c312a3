#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellum::corelink::crypto {

//! \brief One device of a user. Either flag set means the device counts as verified.
struct DeviceInfo
{
    std::string deviceId;
    std::optional<std::string> displayName;
    bool isVerified = false;
    bool isCrossSigned = false;

    bool countsAsVerified() const { return isVerified || isCrossSigned; }
    bool operator==(const DeviceInfo&) const = default;
    //! The fields' hashes combined by exclusive or.
    std::size_t hash() const;
};

//! \brief An encrypted attachment ready for upload and the JSON text of its encrypted-file
//! object (key, initialisation vector and hashes, without the content URI).
struct EncryptedBytesResult
{
    std::vector<uint8_t> bytes;
    std::string fileJson;

    bool operator==(const EncryptedBytesResult&) const = default;
    std::size_t hash() const;
};

} // namespace pellum::corelink::crypto
