#include "services/dorvik/inference/rest/core/JsonRepair.h"

namespace pellum::dorvik {

namespace json_repair_local {

bool isJsonBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return isJsonBlank(c) || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The first top-level object or array of the text, without fence and prose; when the text
// runs out before it closes, the text to its end, which the parser closes. No closer is
// appended: one would end up inside a string the text left open ("hel}") and would turn a
// value cut off after its colon into "" instead of null.
std::optional<std::string_view> extractJson(std::string_view text)
{
    text = trimmed(text);
    constexpr std::string_view fence = "```";
    constexpr std::string_view jsonFence = "```json";
    if (text.substr(0, jsonFence.size()) == jsonFence)
        text.remove_prefix(jsonFence.size());
    else if (text.substr(0, fence.size()) == fence)
        text.remove_prefix(fence.size());
    if (text.size() >= fence.size() && text.substr(text.size() - fence.size()) == fence)
        text.remove_suffix(fence.size());
    text = trimmed(text);

    const std::size_t brace = text.find('{');
    const std::size_t bracket = text.find('[');
    if (brace == std::string_view::npos && bracket == std::string_view::npos)
        return std::nullopt;
    const std::size_t start = brace < bracket ? brace : bracket;

    // Inside a string a backslash escapes exactly the next character, so "C:\\" ends
    // its string at the last quote.
    bool inString = false;
    bool escaped = false;
    int depth = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 1)
                return text.substr(start, i - start + 1);
            --depth;
        }
    }
    return text.substr(start);
}

// One pass over the candidate: a read position and an output that only grows.
class RepairParser
{
public:
    explicit RepairParser(std::string_view text) : m_text(text) { m_out.reserve(text.size() + 8); }

    bool atEnd() const { return m_pos >= m_text.size(); }
    std::string& output() { return m_out; }

    void skipWhitespace()
    {
        for (;;) {
            while (!atEnd() && isJsonBlank(m_text[m_pos]))
                ++m_pos;
            if (startsWith("//")) {
                const std::size_t lineFeed = m_text.find('\n', m_pos);
                m_pos = lineFeed == std::string_view::npos ? m_text.size() : lineFeed;
            } else if (startsWith("/*")) {
                const std::size_t close = m_text.find("*/", m_pos + 2);
                m_pos = close == std::string_view::npos ? m_text.size() : close + 2;
            } else {
                return;
            }
        }
    }

    //! False when the text ended before a value began.
    bool parseValue()
    {
        skipWhitespace();
        if (atEnd())
            return false;
        const char c = m_text[m_pos];
        switch (c) {
        case '{':
            parseObject();
            break;
        case '[':
            parseArray();
            break;
        case '"':
            parseQuoted('"');
            break;
        case '\'':
            parseQuoted('\'');
            break;
        case 't':
        case 'f':
            parseBool();
            break;
        case 'n':
            parseNull();
            break;
        default:
            if (c == '-' || (c >= '0' && c <= '9'))
                parseNumber();
            else
                parseUnquotedString();
        }
        return true;
    }

private:
    char peek() const { return m_text[m_pos]; }
    bool startsWith(std::string_view word) const { return m_text.substr(m_pos, word.size()) == word; }
    void dropTrailingComma()
    {
        if (!m_out.empty() && m_out.back() == ',')
            m_out.pop_back();
    }

    void parseObject()
    {
        m_out += '{';
        ++m_pos;
        bool wroteMember = false;
        for (;;) {
            skipWhitespace();
            if (atEnd())
                break;
            if (peek() == '}') {
                dropTrailingComma();
                ++m_pos;
                break;
            }
            if (wroteMember) {
                if (peek() == ',') {
                    ++m_pos;
                    skipWhitespace();
                    if (atEnd() || peek() == '}')
                        continue;
                }
                m_out += ',';
            }
            skipWhitespace();
            if (atEnd())
                break;
            if (peek() == '"')
                parseQuoted('"');
            else if (peek() == '\'')
                parseQuoted('\'');
            else
                parseUnquotedKey();
            wroteMember = true;
            skipWhitespace();
            if (atEnd()) {
                m_out += ":null}";
                return;
            }
            m_out += ':';
            if (peek() == ':')
                ++m_pos;
            if (!parseValue()) {
                m_out += "null}";
                m_pos = m_text.size();
                return;
            }
        }
        m_out += '}';
    }

    void parseArray()
    {
        m_out += '[';
        ++m_pos;
        bool wroteValue = false;
        for (;;) {
            skipWhitespace();
            if (atEnd())
                break;
            if (peek() == ']') {
                dropTrailingComma();
                m_out += ']';
                ++m_pos;
                return;
            }
            if (peek() == '}') {
                ++m_pos;
                continue;
            }
            if (wroteValue) {
                if (peek() == ',') {
                    ++m_pos;
                    skipWhitespace();
                    if (atEnd() || peek() == ']' || peek() == '}')
                        continue;
                }
                m_out += ',';
            }
            if (!parseValue()) {
                m_out += ']';
                m_pos = m_text.size();
                return;
            }
            wroteValue = true;
        }
        m_out += ']';
    }

    // A backslash and the character after it go out as they came; a backslash that ends a
    // cut-off text is dropped, so that it does not escape the closing quote written here.
    void copyEscape()
    {
        if (m_pos + 1 < m_text.size()) {
            m_out += m_text[m_pos];
            m_out += m_text[m_pos + 1];
            m_pos += 2;
        } else {
            ++m_pos;
        }
    }

    // A string opened by \a quote (a double or a single quote), written double-quoted.
    // Line feeds are escaped in both; carriage returns and tabs only in a double-quoted
    // string; a double quote inside a single-quoted one is escaped. The end of the text
    // closes a string left open.
    void parseQuoted(char quote)
    {
        const bool doubleQuoted = quote == '"';
        m_out += '"';
        ++m_pos;
        while (!atEnd()) {
            const char c = peek();
            if (c == '\\') {
                copyEscape();
                continue;
            }
            ++m_pos;
            if (c == quote)
                break;
            if (c == '\n')
                m_out += "\\n";
            else if (doubleQuoted && c == '\r')
                m_out += "\\r";
            else if (doubleQuoted && c == '\t')
                m_out += "\\t";
            else if (c == '"')
                m_out += "\\\"";
            else
                m_out += c;
        }
        m_out += '"';
    }

    void parseUnquotedKey()
    {
        m_out += '"';
        while (!atEnd()) {
            const char c = peek();
            if (c == ':' || c == '}' || isJsonBlank(c))
                break;
            m_out += c;
            ++m_pos;
        }
        m_out += '"';
    }

    void parseUnquotedString()
    {
        m_out += '"';
        while (!atEnd()) {
            const char c = peek();
            if (c == ',' || c == '}' || c == ']' || isJsonBlank(c))
                break;
            if (c == '"')
                m_out += "\\\"";
            else
                m_out += c;
            ++m_pos;
        }
        m_out += '"';
    }

    void parseNumber()
    {
        if (peek() == '-') {
            m_out += '-';
            ++m_pos;
        }
        while (!atEnd()) {
            const char c = peek();
            if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
                break;
            m_out += c;
            ++m_pos;
        }
    }

    void parseBool()
    {
        if (startsWith("true")) {
            m_out += "true";
            m_pos += 4;
        } else if (startsWith("false")) {
            m_out += "false";
            m_pos += 5;
        } else {
            parseUnquotedString();
        }
    }

    void parseNull()
    {
        if (startsWith("null")) {
            m_out += "null";
            m_pos += 4;
        } else {
            parseUnquotedString();
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::string m_out;
};

} // namespace json_repair_local

std::optional<std::string> JsonRepair::repair(std::string_view text) noexcept
{
    using namespace json_repair_local;
    try {
        if (trimmed(text).empty())
            return std::nullopt;
        const std::optional<std::string_view> candidate = extractJson(text);
        if (!candidate)
            return std::nullopt;
        RepairParser parser(*candidate);
        parser.skipWhitespace();
        if (parser.atEnd())
            return std::nullopt;
        if (!parser.parseValue() || parser.output().empty())
            return std::nullopt;
        return std::move(parser.output());
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace pellum::dorvik
