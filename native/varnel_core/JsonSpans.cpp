/*
 * Checks JSON text and splits it into pieces without building a tree. isJson validates a whole
 * document in one pass, while objectMembers and arrayElements cut a single level into views and
 * only skip over what is nested inside. Those two look just at the structure they need and throw
 * std::invalid_argument when it breaks off, so full validation is the job of isJson. The returned
 * views point into the caller's text, which must outlive them.
 */
#include "native/varnel_core/JsonSpans.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace varnel {

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skipSpace(std::string_view text, std::size_t at)
{
    while (at < text.size() && isJsonSpace(text[at]))
        ++at;
    return at;
}

[[noreturn]] void broken()
{
    throw std::invalid_argument("a JSON object or array does not end where it should");
}

//! Past the string that starts (with its quote) at \a at.
std::size_t skipString(std::string_view text, std::size_t at)
{
    // An escape skips the character after the backslash, so the inner quote in "a\"b" does not end
    // the string. Running off the end throws.
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    broken();
}

//! Past the value that starts at \a at.
std::size_t skipValue(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        broken();
    if (text[at] == '"')
        return skipString(text, at);
    // A number or literal runs up to the next comma, closing bracket or white space and is not
    // checked. If a delimiter stands at the start, the position comes back unchanged.
    if (text[at] != '{' && text[at] != '[') {
        while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' && !isJsonSpace(text[at]))
            ++at;
        return at;
    }
    // One counter serves both kinds of bracket, and strings are skipped whole so that brackets
    // inside them do not count. In [{"a":"]"}],1 the depth goes 1, 2, 1, 0 and the result points
    // at the comma.
    int depth = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            at = skipString(text, at);
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return at + 1;
        ++at;
    }
    broken();
}

//! Past the well-formed UTF-8 sequence of two to four bytes at \a at, or npos.
std::size_t skipUtf8(std::string_view text, std::size_t at)
{
    // Past the end this yields 0, which lies below every allowed range, so a sequence cut short
    // fails the same tests as a wrong byte.
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    unsigned low = 0x80;
    unsigned high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrower limits shut out longer encodings of smaller code points (after E0 and F0),
        // surrogates (after ED) and values above U+10FFFF (after F4). E2 82 AC passes and moves on
        // by three; E0 80 80 fails at its second byte.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::string_view::npos;
    }
    // Only the second byte has a narrower range.
    if (byte(at + 1) < low || byte(at + 1) > high)
        return std::string_view::npos;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return std::string_view::npos;
    return at + length;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

//! The code unit of the six-character escape (backslash, u, four hex digits) at \a at, or -1.
long escapedUnit(std::string_view text, std::size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            return -1;
        // Each digit shifts the earlier ones by four bits: 00e9 runs through 0, 0, 14 and 14 * 16
        // + 9 = 233.
        unit = unit * 16 + digit;
    }
    return unit;
}

//! Past the valid string that starts (with its quote) at \a at, or npos.
std::size_t checkString(std::string_view text, std::size_t at)
{
    constexpr auto npos = std::string_view::npos;
    for (++at; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '"')
            return at + 1;
        // Control characters below 0x20 must be escaped in JSON, so a raw line break inside a
        // string is an error.
        if (c < 0x20)
            return npos;
        if (c >= 0x80) {
            at = skipUtf8(text, at);
            if (at == npos)
                return npos;
            continue;
        }
        if (c != '\\') {
            ++at;
            continue;
        }
        if (at + 1 >= text.size())
            return npos;
        const char e = text[at + 1];
        if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
            at += 2;
            continue;
        }
        const long unit = escapedUnit(text, at);
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return npos;
        at += 6;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long second = escapedUnit(text, at);
            if (second < 0xDC00 || second > 0xDFFF)
                return npos;
            at += 6;
        }
    }
    return npos;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

//! Past the valid number at \a at, or npos. One that may not fit an integer (a fraction, an
//! exponent, many digits) must also be finite as a double: the parser itself decides that.
std::size_t checkNumber(std::string_view text, std::size_t at)
{
    constexpr auto npos = std::string_view::npos;
    const std::size_t start = at;
    auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        return at > from;
    };
    if (at < text.size() && text[at] == '-')
        ++at;
    // A leading zero stands alone. For 01 this stops after the 0, and the caller then finds a 1
    // where a comma, a bracket or the end has to be.
    if (at < text.size() && text[at] == '0')
        ++at;
    else if (!digits())
        return npos;
    bool decimal = false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        decimal = true;
        if (!digits())
            return npos;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        decimal = true;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digits())
            return npos;
    }
    // An integer of up to 18 characters always fits in 64 bits, so the common case needs no call
    // to the parser. 1e999 has the right form but is refused there, being too large for a double.
    if ((decimal || at - start > 18) && !nlohmann::json::accept(text.substr(start, at - start)))
        return npos;
    return at;
}

} // namespace

// Whether the text is one complete JSON value. Open brackets are kept in a vector instead of on
// the call stack, so deep nesting cannot overflow the stack.
bool isJson(std::string_view text)
{
    constexpr auto npos = std::string_view::npos;
    std::size_t at = 0;
    // A UTF-8 byte order mark is allowed at the very start, as the parser also skips one there.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        at = 3;
    // What each open bracket still expects: true for an object.
    std::vector<bool> open;
    // A member's key and its colon, from \a at.
    auto key = [&] {
        if (at >= text.size() || text[at] != '"' || (at = checkString(text, at)) == npos)
            return false;
        at = skipSpace(text, at);
        if (at >= text.size() || text[at] != ':')
            return false;
        ++at;
        return true;
    };
    for (;;) {
        // A value.
        at = skipSpace(text, at);
        if (at >= text.size())
            return false;
        const char c = text[at];
        if (c == '{' || c == '[') {
            open.push_back(c == '{');
            at = skipSpace(text, at + 1);
            // An empty object or array is a finished value, so it goes on to the loop below. This
            // is the only place where a closing bracket may come instead of a value, which is why
            // [1,] fails.
            if (at < text.size() && text[at] == (c == '{' ? '}' : ']')) {
                open.pop_back();
                ++at;
            } else if (c == '{') {
                if (!key())
                    return false;
                continue;
            } else {
                continue;
            }
        } else if (c == '"') {
            if ((at = checkString(text, at)) == npos)
                return false;
        } else if (c == '-' || isDigit(c)) {
            if ((at = checkNumber(text, at)) == npos)
                return false;
        } else if (text.substr(at, 4) == "true" || text.substr(at, 4) == "null") {
            // Nothing after the literal is checked here; for truex the loop below finds the x and
            // fails.
            at += 4;
        } else if (text.substr(at, 5) == "false") {
            at += 5;
        } else {
            return false;
        }
        // What follows a value: a comma, a closing bracket, or the end.
        for (;;) {
            at = skipSpace(text, at);
            // With no bracket open the outermost value is complete, and only white space may
            // follow it.
            if (open.empty())
                return at == text.size();
            if (at >= text.size())
                return false;
            const bool object = open.back();
            if (text[at] == (object ? '}' : ']')) {
                open.pop_back();
                ++at;
                continue;
            }
            if (text[at] != ',')
                return false;
            at = skipSpace(text, at + 1);
            // After a comma an object needs its next key and colon before the outer loop reads the
            // value; an array goes straight to the value.
            if (object && !key())
                return false;
            break;
        }
    }
}

namespace {

//! Past \a open and the white space after it, when \a text opens with it: whether an
//! entry follows before \a close.
bool enterList(std::string_view text, std::size_t& at, char open, char close)
{
    at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != open)
        return false;
    at = skipSpace(text, at + 1);
    // Text that ends after the bracket counts as having an entry, so the caller tries to read one
    // and throws instead of returning an empty list. Text that opens with something else gives
    // false and thus an empty result.
    return at >= text.size() || text[at] != close;
}

//! Past the separator after an entry that ends at \a at: whether another entry follows
//! before \a close.
bool nextInList(std::string_view text, std::size_t& at, char close)
{
    at = skipSpace(text, at);
    if (at < text.size() && text[at] == ',') {
        // True even if the closing bracket comes next. The caller then finds no entry there and
        // throws, which is how a trailing comma is caught.
        at = skipSpace(text, at + 1);
        return true;
    }
    if (at < text.size() && text[at] == close)
        return false;
    broken();
}

} // namespace

// The members in text order, with duplicate keys kept as separate entries. Keys are decoded
// copies, values are raw views.
std::vector<JsonMember> objectMembers(std::string_view text)
{
    std::vector<JsonMember> members;
    std::size_t at = 0;
    for (bool more = enterList(text, at, '{', '}'); more; more = nextInList(text, at, '}')) {
        if (at >= text.size() || text[at] != '"')
            broken();
        const auto keyEnd = skipString(text, at);
        // The key without its quotes: for "id" at 4, keyEnd is 8 and the view is the 2 characters
        // from 5. Only a key with a backslash goes through the parser, quotes included, to have
        // its escapes resolved.
        const auto raw = text.substr(at + 1, keyEnd - at - 2);
        std::string key = raw.find('\\') == std::string_view::npos
                              ? std::string(raw)
                              : nlohmann::json::parse(text.substr(at, keyEnd - at)).get<std::string>();
        at = skipSpace(text, keyEnd);
        if (at >= text.size() || text[at] != ':')
            broken();
        at = skipSpace(text, at + 1);
        const auto valueEnd = skipValue(text, at);
        members.push_back({std::move(key), text.substr(at, valueEnd - at)});
        at = valueEnd;
    }
    return members;
}

std::vector<std::string_view> arrayElements(std::string_view text)
{
    std::vector<std::string_view> elements;
    std::size_t at = 0;
    for (bool more = enterList(text, at, '[', ']'); more; more = nextInList(text, at, ']')) {
        const auto valueEnd = skipValue(text, at);
        // No progress means that a delimiter stands where an element should, as in [1,] or [,1].
        if (valueEnd == at)
            broken();
        elements.push_back(text.substr(at, valueEnd - at));
        at = valueEnd;
    }
    return elements;
}

// Looks only at the first character after white space, so true does not mean that the rest is
// valid JSON.
bool opensWith(std::string_view text, char open)
{
    const auto at = skipSpace(text, 0);
    return at < text.size() && text[at] == open;
}

} // namespace varnel
