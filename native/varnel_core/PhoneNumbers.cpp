#include "native/varnel_core/PhoneNumbers.h"

#include <phonenumbers/phonenumberutil.h>

#include <mutex>
#include <unordered_map>

namespace varnel {

namespace {

//! Reading a number costs the phone library many regular expressions, and a phone book's
//! numbers come again on every sync: answers are kept per region and text, all dropped at
//! once when the cache is full.
constexpr std::size_t kCachedNumbers = 50000;

struct NumberCache
{
    std::mutex mutex;
    std::unordered_map<std::string, std::optional<std::string>> answers;
};

NumberCache& numberCache()
{
    static NumberCache cache;
    return cache;
}

std::optional<std::string> readE164(const std::string& phone, const std::string& region)
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const auto* util = PhoneNumberUtil::GetInstance();
    PhoneNumber number;
    if (util->Parse(phone, region, &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        return std::nullopt;
    if (!util->IsValidNumber(number))
        return std::nullopt;
    std::string out;
    util->Format(number, PhoneNumberUtil::E164, &out);
    return out;
}

} // namespace

std::optional<std::string> normaliseE164(const std::string& phone, const std::string& region)
{
    std::string key;
    key.reserve(region.size() + 1 + phone.size());
    key.append(region).append(1, '\n').append(phone);
    NumberCache& cache = numberCache();
    {
        std::lock_guard lock(cache.mutex);
        if (const auto found = cache.answers.find(key); found != cache.answers.end())
            return found->second;
    }
    std::optional<std::string> answer = readE164(phone, region);
    std::lock_guard lock(cache.mutex);
    if (cache.answers.size() >= kCachedNumbers)
        cache.answers.clear();
    cache.answers.emplace(std::move(key), answer);
    return answer;
}

} // namespace varnel
