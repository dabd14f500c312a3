#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <limits>
#include <string_view>

namespace pellum::json {

//! How deep the program's own readers let an answer nest: as deep as Qt's JSON reader
//! goes, well above anything a server sends, and far from what a recursive copy or
//! dump of the value can take on a thread's stack.
inline constexpr std::size_t kAnswerNestingLimit = 1024;

//! What a reader accepts before it parses: at most \a maxBytes of text and \a maxDepth
//! levels of nested arrays and objects (a bare scalar is depth 0, "[]" depth 1).
struct JsonLimits
{
    std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
    std::size_t maxDepth = kAnswerNestingLimit;
};

enum class JsonFault
{
    None,
    TooLarge,
    TooDeep,
    NotJson,
};

//! The deepest nesting of the brackets in \a opens (closed by the one at the same place
//! in \a closes) outside double-quoted strings, where a backslash escapes the next
//! character. Walks the text once without recursion and stops counting as soon as the
//! depth passes \a stopAbove. Unbalanced text still answers: the parser refuses it later.
std::size_t nestingDepth(std::string_view text, std::string_view opens = "[{", std::string_view closes = "]}",
                         std::size_t stopAbove = std::numeric_limits<std::size_t>::max());

//! TooLarge, TooDeep or None; the text is not parsed.
JsonFault checkBounds(std::string_view text, const JsonLimits& limits);

struct BoundedJson
{
    nlohmann::json value;
    JsonFault fault = JsonFault::None;
    bool ok() const { return fault == JsonFault::None; }
};

//! \a text parsed when it keeps within \a limits and is JSON; otherwise a discarded
//! value and the reason.
BoundedJson parseBounded(std::string_view text, const JsonLimits& limits);

//! The value, or a discarded one for text that is no JSON or passes \a limits: a drop-in
//! for `nlohmann::json::parse(text, nullptr, false)` at readers of outside answers.
nlohmann::json parseOrDiscard(std::string_view text, const JsonLimits& limits = {});

//! "too large", "nested too deep", "not JSON" or "".
const char* faultText(JsonFault fault);

} // namespace pellum::json
