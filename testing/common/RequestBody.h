#pragma once

#include "core/json/BoundedJson.h"

#include <cstddef>
#include <string_view>

namespace pellum::standin {

//! How deep a request body may nest. Real clients send a handful of levels; the limit
//! keeps the recursive parts of the JSON library (copies, dumps, comparisons) and every
//! reader of stored values far from the end of a worker thread's stack.
inline constexpr std::size_t kRequestNestingLimit = 512;
//! The largest JSON request body the stand-ins read.
inline constexpr std::size_t kRequestBodyLimit = 1024 * 1024;

//! A request body (or a JSON text in a query parameter) read the way every stand-in
//! reads one: refused unparsed when it is larger than \a maxBytes or nested deeper than
//! kRequestNestingLimit; each stand-in turns the fault into its own API's error.
json::BoundedJson readRequestJson(std::string_view body, std::size_t maxBytes = kRequestBodyLimit);

//! The bounds of readRequestJson alone (TooLarge, TooDeep or None), for a reader that
//! parses the body itself, into another JSON type say.
json::JsonFault requestBounds(std::string_view body, std::size_t maxBytes = kRequestBodyLimit);

//! True when a query text nests its brackets (parentheses of a filter's logic tree, say)
//! no deeper than kRequestNestingLimit.
bool queryNestingWithin(std::string_view text, std::string_view opens = "(", std::string_view closes = ")");

} // namespace pellum::standin
