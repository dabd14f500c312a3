#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace pellum::json {

//! \brief Writes JSON text straight into a string, without building a value first.
//!
//! The text is what nlohmann's `dump(-1, ' ', false, error_handler_t::replace)` writes of
//! the same members in the same order: strings escaped alike (the short escapes, other
//! control characters as lower-case `\u00xx`, UTF-8 kept as it is, a string that is not
//! UTF-8 written with U+FFFD where nlohmann puts it). A body of many small members costs
//! one pass and no allocation per member this way.
//!
//! The writer does not check the shape: keys go inside objects, one value after each key.
class JsonTextWriter
{
public:
    explicit JsonTextWriter(std::string& out) : m_out(out) {}

    JsonTextWriter& beginObject();
    JsonTextWriter& endObject();
    JsonTextWriter& beginArray();
    JsonTextWriter& endArray();
    //! The key of the next member of the open object.
    JsonTextWriter& key(std::string_view name);
    JsonTextWriter& string(std::string_view text);
    JsonTextWriter& boolean(bool value);
    //! A value already built, written as its dump.
    JsonTextWriter& value(const nlohmann::ordered_json& value);
    //! Text that already is one JSON value (a dump), written as it is.
    JsonTextWriter& raw(std::string_view jsonText);

    //! \a text as a JSON string, quotes included, appended to \a out.
    static void appendString(std::string& out, std::string_view text);

private:
    //! The comma before a value or key that is not the first of its array or object.
    void separate();

    std::string& m_out;
    bool m_first = true;
    bool m_afterKey = false;
};

} // namespace pellum::json
