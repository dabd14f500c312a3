/*
 * Guards the JSON parser with cheap size and depth checks that run before any value is built.
 * parseBounded calls checkBounds first and parses only text that passes. Failures come back as a
 * fault and a discarded value, not as a parse exception.
 */
#include "core/json/BoundedJson.h"

namespace pellum::json {

std::size_t nestingDepth(std::string_view text, std::string_view opens, std::string_view closes, std::size_t stopAbove)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Skipping the escaped character keeps the \" in "a\"[" from ending the string, so the
            // bracket is not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (opens.find(c) != std::string_view::npos) {
            if (++depth > deepest) {
                deepest = depth;
                // With stopAbove 2, "[[[[" returns 3 at the third bracket; callers learn that the
                // limit is passed, not the full depth.
                if (deepest > stopAbove)
                    return deepest;
            }
        } else if (closes.find(c) != std::string_view::npos && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

JsonFault checkBounds(std::string_view text, const JsonLimits& limits)
{
    // The size test costs nothing, so oversized text is refused without being walked. Both limits
    // are inclusive: depth 1024 passes a limit of 1024.
    if (text.size() > limits.maxBytes)
        return JsonFault::TooLarge;
    if (nestingDepth(text, "[{", "]}", limits.maxDepth) > limits.maxDepth)
        return JsonFault::TooDeep;
    return JsonFault::None;
}

BoundedJson parseBounded(std::string_view text, const JsonLimits& limits)
{
    BoundedJson out;
    out.fault = checkBounds(text, limits);
    if (out.fault != JsonFault::None) {
        // A default-constructed value is null, which the valid text "null" also yields; discarded
        // keeps refusal distinct.
        out.value = nlohmann::json(nlohmann::json::value_t::discarded);
        return out;
    }
    // The false argument turns off parse exceptions, so bad syntax shows up as a discarded value.
    out.value = nlohmann::json::parse(text, nullptr, false);
    if (out.value.is_discarded())
        out.fault = JsonFault::NotJson;
    return out;
}

nlohmann::json parseOrDiscard(std::string_view text, const JsonLimits& limits)
{
    return parseBounded(text, limits).value;
}

const char* faultText(JsonFault fault)
{
    switch (fault) {
    case JsonFault::None: return "";
    case JsonFault::TooLarge: return "too large";
    case JsonFault::TooDeep: return "nested too deep";
    case JsonFault::NotJson: return "not JSON";
    }
    return "";
}

} // namespace pellum::json
