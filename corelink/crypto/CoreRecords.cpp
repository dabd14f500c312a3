// Hashes of the records that the crypto, contact and notify calls carry.
#include "corelink/contact/PhonebookContact.h"
#include "corelink/crypto/CryptoRecords.h"
#include "corelink/notify/PushRecords.h"

#include <functional>

namespace pellum::corelink {

namespace {

std::size_t textHash(const std::string& value)
{
    return std::hash<std::string>{}(value);
}

std::size_t optionalHash(const std::optional<std::string>& value)
{
    return value ? textHash(*value) : 0x5bd1e995u;
}

std::size_t boolHash(bool value)
{
    return std::hash<bool>{}(value);
}

} // namespace

std::size_t crypto::DeviceInfo::hash() const
{
    return textHash(deviceId) ^ optionalHash(displayName) ^ boolHash(isVerified) ^ (boolHash(isCrossSigned) << 1);
}

std::size_t crypto::EncryptedBytesResult::hash() const
{
    return std::hash<std::string_view>{}(
               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
           ^ textHash(fileJson);
}

std::size_t contact::PhonebookPhone::hash() const
{
    return textHash(number) ^ optionalHash(normalizedNumber);
}

std::size_t contact::PhonebookContact::hash() const
{
    std::size_t h = textHash(id) ^ optionalHash(displayName);
    for (const auto& phone : phones)
        h ^= phone.hash();
    for (const auto& email : emails)
        h ^= textHash(email);
    return h;
}

std::size_t notify::PushLabels::hash() const
{
    return textHash(photo) ^ textHash(voice) ^ textHash(video) ^ textHash(file) ^ textHash(sticker)
           ^ textHash(location) ^ textHash(newMessage);
}

std::size_t notify::PushNotification::hash() const
{
    return textHash(title) ^ textHash(body) ^ boolHash(extraFlag) ^ (boolHash(suppressed) << 1);
}

} // namespace pellum::corelink
