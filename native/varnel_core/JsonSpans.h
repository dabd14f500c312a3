#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varnel {

//! One member of a JSON object: its key, decoded, and its value as the text it is, unparsed.
struct JsonMember
{
    std::string key;
    std::string_view value;
};

//! The members of the JSON object \a text, in document order, without decoding their values:
//! a large document is then decoded one part at a time. None when \a text is not an object.
//! Checks only the object's own structure (the caller decodes each value); throws
//! std::invalid_argument when that is broken.
std::vector<JsonMember> objectMembers(std::string_view text);

//! The elements of the JSON array \a text, in order, as the texts they are, undecoded. None
//! when \a text is not an array. Checks only the array's own structure, as `objectMembers`.
std::vector<std::string_view> arrayElements(std::string_view text);

//! Whether \a text, past white space, opens with \a open: a JSON object for '{', an array for '['.
bool opensWith(std::string_view text, char open);

//! Whether \a text is one JSON value (RFC 8259: UTF-8, surrogates in pairs, finite numbers),
//! with nothing but white space around it: what nlohmann's parser accepts, found in one pass
//! without building anything and without recursion, so that a large answer is checked in a
//! fraction of the time its decoding takes.
bool isJson(std::string_view text);

} // namespace varnel
