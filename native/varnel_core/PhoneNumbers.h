#pragma once

#include <optional>
#include <string>

namespace varnel {

//! \a phone in E.164 form, read with \a region as the default country; absent when it is
//! not a valid number.
std::optional<std::string> normaliseE164(const std::string& phone, const std::string& region);

} // namespace varnel
