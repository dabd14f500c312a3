/*
 * Passes the caller's byte limit and one shared nesting limit to the JSON module, so that parsing
 * and the check alone hold a body to the same bounds.
 */
#include "testing/common/RequestBody.h"

namespace pellum::standin {

json::BoundedJson readRequestJson(std::string_view body, std::size_t maxBytes)
{
    return json::parseBounded(body, {maxBytes, kRequestNestingLimit});
}

json::JsonFault requestBounds(std::string_view body, std::size_t maxBytes)
{
    return json::checkBounds(body, {maxBytes, kRequestNestingLimit});
}

bool queryNestingWithin(std::string_view text, std::string_view opens, std::string_view closes)
{
    return json::nestingDepth(text, opens, closes, kRequestNestingLimit) <= kRequestNestingLimit;
}

} // namespace pellum::standin
