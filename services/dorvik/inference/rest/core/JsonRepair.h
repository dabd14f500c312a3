#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellum::dorvik {

//! \brief Turns the nearly-JSON text models write as tool arguments into JSON text.
//!
//! A lenient one-pass parser that rewrites what it reads: it drops a Markdown code fence and
//! prose around the first object or array, closes whatever the text left open (strings,
//! members, objects, arrays), drops trailing commas and comments, supplies missing commas and
//! colons, double-quotes unquoted and single-quoted keys and strings, and writes no whitespace
//! between tokens. Text after the first value is never read. The output is not validated:
//! escape sequences and number characters are copied as they stand, so it can still fail to
//! parse, and callers pass it on as it is.
class JsonRepair
{
public:
    JsonRepair() = delete;

    //! The repaired JSON text, or nothing for a blank text, a text holding neither "{" nor
    //! "[", or any failure inside. Never throws.
    static std::optional<std::string> repair(std::string_view text) noexcept;
};

} // namespace pellum::dorvik
