#pragma once

#include <string>
#include <string_view>

namespace pellum::lifecycle {

//! The class name split before every upper-case letter, trimmed and upper-cased:
//! "ChatService" -> "CHAT SERVICE", "AppUIService" -> "APP U I SERVICE".
std::string lifecycleName(std::string_view className);

} // namespace pellum::lifecycle
