#include "corelink/crypto/RecoveryKey.h"

#include "core/errors/Errors.h"

namespace pellum::corelink::crypto {

namespace {

constexpr std::size_t kGroups = 12;
constexpr std::size_t kGroupSize = 4;

bool isAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string RecoveryKey::lettersAndDigits(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (isAsciiAlnum(c))
            out += c;
    return out;
}

std::string RecoveryKey::formatForStorage(const std::string& key)
{
    const auto plain = lettersAndDigits(key);
    if (plain.size() != kGroups * kGroupSize)
        return key;
    std::string out;
    for (std::size_t i = 0; i < plain.size(); i += kGroupSize) {
        if (i > 0)
            out += ' ';
        out.append(plain, i, kGroupSize);
    }
    return out;
}

std::string RecoveryKey::fromUserInput(const std::string& typed)
{
    auto plain = lettersAndDigits(typed);
    if (plain.empty())
        throw ArgumentError("Key cannot be empty");
    return plain;
}

} // namespace pellum::corelink::crypto
