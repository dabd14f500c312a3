/*
 * Appends JSON text to the caller's string as the calls come in, keeping two flags of state
 * between them. A key or value first goes through separate(), which decides from those flags
 * whether a comma is due; strings then pass through appendString(), which copies plain runs whole
 * and escapes the rest. There is no stack of open containers: closing one just records that its
 * parent now has a member, so the caller has to pair begin and end calls.
 */
#include "core/json/JsonTextWriter.h"

#include <cstdint>

namespace pellum::json {

namespace json_text_writer_local {

// The length of the well-formed UTF-8 sequence at \a i, or 0 when the bytes there are
// not one (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut
// short).
std::size_t utf8SequenceAt(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    // The size test comes first, so a sequence cut off by the end of the text gives false without
    // reading past it.
    const auto continuation = [&](std::size_t at, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return at < text.size() && byte(at) >= low && byte(at) <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // Narrowing the second byte rules out what the lead byte alone cannot: E0 80 80 is
        // overlong and ED A0 80 is the surrogate U+D800, so both give 0.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(i + 1, low, high) && continuation(i + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(i + 1, low, high) && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
    }
    return 0;
}

} // namespace json_text_writer_local

void JsonTextWriter::appendString(std::string& out, std::string_view text)
{
    using namespace json_text_writer_local;
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t start = out.size();
    // Escapes may grow the string beyond this. The text must not view the buffer of out itself,
    // which this call may move.
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        // A run of characters written as they stand goes in at once.
        std::size_t plain = i;
        while (plain < text.size()) {
            const auto p = static_cast<unsigned char>(text[plain]);
            if (p < 0x20 || p >= 0x80 || p == '"' || p == '\\')
                break;
            ++plain;
        }
        out.append(text.data() + i, plain - i);
        i = plain;
        if (i == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceAt(text, i);
            if (length == 0) {
                // Not UTF-8: nlohmann's own replacement decides where U+FFFD goes.
                out.resize(start);
                // The dump covers the whole text and brings its own quotes, so the opening quote
                // and the part already copied had to go first.
                out += nlohmann::ordered_json(std::string(text)).dump(-1, ' ', false,
                                                                      nlohmann::ordered_json::error_handler_t::replace);
                return;
            }
            out.append(text.data() + i, length);
            i += length;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
        ++i;
    }
    out.push_back('"');
}

void JsonTextWriter::separate()
{
    // Any comma went before the key, so its value follows the colon directly.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first)
        m_out.push_back(',');
    m_first = false;
}

JsonTextWriter& JsonTextWriter::beginObject()
{
    separate();
    m_out.push_back('{');
    m_first = true;
    return *this;
}

JsonTextWriter& JsonTextWriter::endObject()
{
    m_out.push_back('}');
    // The closed object was itself a member of its parent, so what follows it there needs a comma:
    // an empty object and then true in an array give [{},true.
    m_first = false;
    return *this;
}

JsonTextWriter& JsonTextWriter::beginArray()
{
    separate();
    m_out.push_back('[');
    m_first = true;
    return *this;
}

JsonTextWriter& JsonTextWriter::endArray()
{
    m_out.push_back(']');
    m_first = false;
    return *this;
}

JsonTextWriter& JsonTextWriter::key(std::string_view name)
{
    separate();
    appendString(m_out, name);
    m_out.push_back(':');
    m_afterKey = true;
    return *this;
}

JsonTextWriter& JsonTextWriter::string(std::string_view text)
{
    separate();
    appendString(m_out, text);
    return *this;
}

JsonTextWriter& JsonTextWriter::boolean(bool value)
{
    separate();
    m_out += value ? "true" : "false";
    return *this;
}

JsonTextWriter& JsonTextWriter::value(const nlohmann::ordered_json& value)
{
    separate();
    m_out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return *this;
}

JsonTextWriter& JsonTextWriter::raw(std::string_view jsonText)
{
    separate();
    m_out += jsonText;
    return *this;
}

} // namespace pellum::json
