#pragma once

// Writing JSON answers as text: large answers (an initial sync) are put together from
// the store's own JSON texts instead of one document built and then dumped.
#include "testing/homeserver/HomeserverStore.h"

#include <string>
#include <string_view>

namespace pellum::homeserver::json_text {

//! Appends \a text as a JSON string, quoted and escaped.
void appendString(std::string& out, std::string_view text);
//! Appends \a key as an object key and its colon.
void appendKey(std::string& out, std::string_view key);
//! Appends \a value as compact JSON (invalid UTF-8 replaced, as every answer does).
void appendJson(std::string& out, const Json& value);

} // namespace pellum::homeserver::json_text
