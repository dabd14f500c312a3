#include "testing/homeserver/JsonText.h"

#include <algorithm>

namespace pellum::homeserver::json_text {

void appendString(std::string& out, std::string_view text)
{
    // Ids and types are plain ASCII; anything else is escaped by the JSON library.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
    });
    if (!plain) {
        appendJson(out, Json(std::string(text)));
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

void appendKey(std::string& out, std::string_view key)
{
    appendString(out, key);
    out += ':';
}

void appendJson(std::string& out, const Json& value)
{
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace pellum::homeserver::json_text
