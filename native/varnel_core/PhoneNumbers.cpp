#include "native/varnel_core/PhoneNumbers.h"

#include <phonenumbers/phonenumberutil.h>

namespace varnel {

std::optional<std::string> normaliseE164(const std::string& phone, const std::string& region)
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

} // namespace varnel
