/*
 * Finds a named call inside free text, takes what stands between its parentheses and reads that in
 * one pass into a JSON object of its keyword arguments. recover strips the control tokens first,
 * so that neither the name search nor the quote tracking meets them, then parenthesised cuts the
 * span and Reader parses it. Reader's methods share one position, and a construct is entered with
 * the position on its first character and left with it just past what was taken. Strings, lists
 * and maps that the text cuts off are kept as far as they were read, while a MalformedReal thrown
 * at any depth discards the whole result.
 */
#include "services/dorvik/inference/rest/core/PythonRecover.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace pellum::dorvik {

namespace python_recover_local {

//! A number text with a "." or an exponent that is no real number: the whole recovery fails.
struct MalformedReal
{
};

bool isBlankChar(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameChar(char c)
{
    return isLetter(c) || isDigit(c) || c == '_';
}

bool isBlank(std::string_view text)
{
    for (char c : text) {
        if (!isBlankChar(c) && c != '\f' && c != '\v')
            return false;
    }
    return true;
}

// Copies the text less its control tokens: "a<ctrl46>b" gives "ab". A token needs at least one
// digit and the closing ">", so "<ctrl>" and a "<ctrl4" at the end of the text stay as they are.
std::string withoutControlTokens(std::string_view text)
{
    static constexpr std::string_view kOpen = "<ctrl";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.substr(i, kOpen.size()) == kOpen) {
            std::size_t j = i + kOpen.size();
            while (j < text.size() && isDigit(text[j]))
                ++j;
            if (j > i + kOpen.size() && j < text.size() && text[j] == '>') {
                i = j + 1;
                continue;
            }
        }
        // When no whole token starts here, one character is copied and the scan goes on at the
        // next, so a real token right after a false start is still found.
        out += text[i++];
    }
    return out;
}

//! The text between the "(" at \a open and the ")" that closes it; everything after the
//! "(" less trailing blanks when the text ends first.
std::string_view parenthesised(std::string_view text, std::size_t open)
{
    int depth = 0;
    char quote = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        // Parentheses inside a quoted text do not count: in f(a=")") the first ")" is passed over.
        // A backslash skips the character after it, so an escaped quote does not end the text.
        if (quote) {
            if (c == '\\' && i + 1 < text.size())
                ++i;
            else if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            // The scan starts on the opening "(" itself, which raises the depth to 1; the depth is
            // back at 0 at its partner, past any nested pairs.
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return text.substr(open + 1, i - open - 1);
        }
    }
    std::string_view rest = text.substr(open + 1);
    while (!rest.empty() && isBlankChar(rest.back()))
        rest.remove_suffix(1);
    return rest;
}

std::string numberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e21) {
        // Below 1e21 the fixed form has at most 21 digits and a sign, so 32 characters are enough
        // and the conversion's error code need not be looked at.
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
        return std::string(buffer, end) + ".0";
    }
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

//! A map key: the value as text.
std::string keyText(const Json& key)
{
    if (key.is_null())
        return std::string();
    if (key.is_string())
        return key.get<std::string>();
    if (key.is_boolean())
        return key.get<bool>() ? "true" : "false";
    if (key.is_number_float())
        return numberText(key.get<double>());
    // Integers come here, and so do lists and maps used as keys; their compact JSON text becomes
    // the key, so 1 gives "1".
    return key.dump();
}

//! One pass over the text inside the call's parentheses.
class Reader
{
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    // Collects the name=value pairs until the text ends or something unreadable comes up. Each way
    // out of the loop keeps the pairs gathered so far, so one bad argument costs itself and those
    // after it, not the earlier ones.
    Json keywords()
    {
        Json map = Json::object();
        while (true) {
            skipBlanks();
            if (atEnd())
                break;
            const char c = peek();
            if (c == '\'' || c == '"' || c == '[' || c == '{' || c == '-' || isDigit(c)) {
                // A positional value: read past it.
                if (!value())
                    break;
            } else {
                const std::string name = readName();
                // No name character stands here, for example at a stray ")". Nothing was consumed,
                // so going round again would loop for ever.
                if (name.empty())
                    break;
                skipBlanks();
                if (!atEnd() && peek() == '=') {
                    ++m_pos;
                    skipBlanks();
                    // A keyword cut off right after its "=" is left out rather than stored as
                    // null.
                    if (atEnd())
                        break;
                    std::optional<Json> v = value();
                    if (!v)
                        break;
                    map[name] = std::move(*v);
                }
                // A name without "=" (True, False and None among them) is passed over.
            }
            skipBlanks();
            if (!atEnd() && peek() == ',')
                ++m_pos;
        }
        return map;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }

    void skipBlanks()
    {
        while (!atEnd() && isBlankChar(peek()))
            ++m_pos;
    }

    std::string readName()
    {
        const std::size_t start = m_pos;
        while (!atEnd() && isNameChar(peek()))
            ++m_pos;
        return std::string(m_text.substr(start, m_pos - start));
    }

    // Picks the reader by the first character. An empty result means that nothing was consumed, so
    // a caller that gets one must stop or move the position itself.
    std::optional<Json> value()
    {
        if (atEnd())
            return std::nullopt;
        const char c = peek();
        if (c == '\'' || c == '"')
            return quoted(c);
        if (c == '[')
            return list();
        if (c == '{')
            return map();
        if (c == '-' || isDigit(c))
            return number();
        if (isLetter(c))
            return constant();
        return std::nullopt;
    }

    Json quoted(char quote)
    {
        ++m_pos;
        std::string out;
        while (!atEnd()) {
            const char c = m_text[m_pos++];
            if (c == quote)
                return out;
            // A backslash that is the last character of the text has nothing to escape and is
            // copied as it is.
            if (c != '\\' || atEnd()) {
                out += c;
                continue;
            }
            const char escaped = m_text[m_pos++];
            // Of the escapes, \n and \t become control characters; for the rest the backslash is
            // dropped and the character after it kept, so \' gives a plain quote.
            out += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        }
        return out;
    }

    Json list()
    {
        ++m_pos;
        Json items = Json::array();
        while (true) {
            skipBlanks();
            if (atEnd())
                return items;
            if (peek() == ']') {
                ++m_pos;
                return items;
            }
            std::optional<Json> item = value();
            // An unreadable item ends the list with the items before it. The position stays on
            // that item, so the enclosing reader meets the same character next.
            if (!item)
                return items;
            items.push_back(std::move(*item));
            skipOptionalComma();
        }
    }

    Json map()
    {
        ++m_pos;
        Json entries = Json::object();
        while (true) {
            skipBlanks();
            if (atEnd())
                return entries;
            if (peek() == '}') {
                ++m_pos;
                return entries;
            }
            std::optional<Json> key = value();
            if (!key)
                return entries;
            skipBlanks();
            // A key without its ":" is dropped, and so is one without a value below: {"a": 1, "b"
            // gives a map holding just "a".
            if (atEnd() || peek() != ':')
                return entries;
            ++m_pos;
            skipBlanks();
            std::optional<Json> item = value();
            if (!item)
                return entries;
            // Any readable value can be a key. Keys that give the same text, such as 1 and "1",
            // share one entry and the later value wins.
            entries[keyText(*key)] = std::move(*item);
            skipOptionalComma();
        }
    }

    void skipOptionalComma()
    {
        skipBlanks();
        if (!atEnd() && peek() == ',')
            ++m_pos;
    }

    std::optional<Json> constant()
    {
        std::size_t end = m_pos;
        // The whole run of letters is compared, so a longer word such as "Trueish" is no constant.
        // The position moves on only after a match.
        while (end < m_text.size() && isLetter(m_text[end]))
            ++end;
        const std::string_view word = m_text.substr(m_pos, end - m_pos);
        std::optional<Json> found;
        if (word == "True")
            found = true;
        else if (word == "False")
            found = false;
        else if (word == "None")
            found = Json(nullptr);
        if (found)
            m_pos = end;
        return found;
    }

    Json number()
    {
        const std::size_t start = m_pos;
        if (peek() == '-')
            ++m_pos;
        const std::size_t digitsStart = m_pos;
        skipDigits();
        const bool hasDigits = m_pos > digitsStart;
        bool isReal = false;
        if (!atEnd() && peek() == '.') {
            isReal = true;
            ++m_pos;
            skipDigits();
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            isReal = true;
            ++m_pos;
            if (!atEnd() && (peek() == '+' || peek() == '-'))
                ++m_pos;
            skipDigits();
        }
        const std::string text(m_text.substr(start, m_pos - start));
        if (isReal)
            return real(text);
        // A "-" without digits, as when the text stops right after it, reads as null and does not
        // fail the recovery.
        if (!hasDigits)
            return Json(nullptr);
        long long integer = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
        if (error == std::errc() && end == text.data() + text.size())
            return integer;
        // Beyond 64 bits: the nearest real number.
        return std::strtod(text.c_str(), nullptr);
    }

    // Converts a number text that has a "." or an exponent. For "1e" strtod stops after the "1",
    // so the end check fails and the exception ends the recovery; an overflowing "1e999" is read
    // in full and gives infinity.
    static Json real(const std::string& text)
    {
        // strtod takes a leading "." or a trailing one as Python does; it must read all.
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size() || text == "-" || text == "." || text == "-.")
            throw MalformedReal{};
        return value;
    }

    void skipDigits()
    {
        while (!atEnd() && isDigit(peek()))
            ++m_pos;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace python_recover_local

std::optional<Json> PythonRecover::recover(std::string_view text, std::string_view name) noexcept
{
    using namespace python_recover_local;
    if (isBlank(text) || isBlank(name))
        return std::nullopt;
    try {
        const std::string clean = withoutControlTokens(text);
        const std::size_t at = clean.find(name);
        if (at == std::string::npos)
            return std::nullopt;
        std::size_t open = at + name.size();
        while (open < clean.size() && isBlankChar(clean[open]))
            ++open;
        if (open >= clean.size() || clean[open] != '(')
            return std::nullopt;
        // The Reader holds a view into clean, so clean has to live until keywords returns. The map
        // owns copies of its texts and does not depend on it.
        Json map = Reader(parenthesised(clean, open)).keywords();
        if (map.empty())
            return std::nullopt;
        return map;
    } catch (...) {
        // Takes MalformedReal as well as failures such as running out of memory, which must not
        // leave a noexcept function.
        return std::nullopt;
    }
}

} // namespace pellum::dorvik
