#include "native/varnel_media/pdf/ContentTokenizer.h"

#include <cstring>

namespace varnel::pdf {
namespace {

constexpr size_t kMaxTokenLength = ContentTokenizer::kTokenSize - 1;
// PDF readers give up on hexadecimal strings padded with this much white space in a row.
constexpr size_t kMaxHexWhiteSpaceRun = 2048;

bool isDelimiter(unsigned char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}'
        || c == '/' || c == '%';
}

// UTF-16 (with its byte-order mark) to UTF-8; pairs of surrogates are joined, a lone half
// becomes U+FFFD. Fails when the text would hold U+0000 or not fit the token.
bool utf16ToToken(const unsigned char* bytes, size_t n, char* token)
{
    const bool bigEndian = bytes[0] == 0xFE;
    size_t length = 1;
    token[0] = '(';
    for (size_t i = 2; i + 1 < n; i += 2) {
        auto unit = [&](size_t at) {
            return bigEndian ? static_cast<uint32_t>(bytes[at] << 8 | bytes[at + 1])
                             : static_cast<uint32_t>(bytes[at + 1] << 8 | bytes[at]);
        };
        uint32_t code = unit(i);
        if (code >= 0xD800 && code <= 0xDBFF && i + 3 < n) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        if (code == 0)
            return false;
        char utf8[4];
        const size_t width = encodeUtf8(code, utf8);
        if (length + width > kMaxTokenLength)
            return false;
        std::memcpy(token + length, utf8, width);
        length += width;
    }
    token[length] = '\0';
    return true;
}

} // namespace

int hexDigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isPdfWhiteSpace(unsigned char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

size_t encodeUtf8(uint32_t code, char* out)
{
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

bool ContentTokenizer::next(char* token)
{
    return readToken(token, false);
}

bool ContentTokenizer::readToken(char* token, bool inInlineImage)
{
    for (;;) {
        while (!atEnd() && isPdfWhiteSpace(m_data[m_pos]))
            ++m_pos;
        if (atEnd())
            return false;
        if (m_data[m_pos] != '%')
            break;
        while (!atEnd() && m_data[m_pos] != '\n' && m_data[m_pos] != '\r')
            ++m_pos;
    }
    const unsigned char c = m_data[m_pos];
    switch (c) {
    case '(':
        ++m_pos;
        return readLiteral(token);
    case '<':
        if (m_pos + 1 < m_size && m_data[m_pos + 1] == '<') {
            m_pos += 2;
            std::memcpy(token, "<<", 3);
            return true;
        }
        ++m_pos;
        return readHex(token);
    case '>':
        if (m_pos + 1 < m_size && m_data[m_pos + 1] == '>') {
            m_pos += 2;
            std::memcpy(token, ">>", 3);
            return true;
        }
        return false;
    case ')':
        return false;
    case '[':
    case ']':
    case '{':
    case '}':
        ++m_pos;
        token[0] = static_cast<char>(c);
        token[1] = '\0';
        return true;
    default:
        if (!readRegular(token))
            return false;
        if (!inInlineImage && std::strcmp(token, "BI") == 0)
            return skipInlineImage(token);
        return true;
    }
}

bool ContentTokenizer::readLiteral(char* token)
{
    unsigned char bytes[kMaxTokenLength];
    size_t n = 0;
    int depth = 1;
    bool hasZero = false;
    for (;;) {
        if (atEnd())
            return false;
        unsigned char c = m_data[m_pos++];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                break;
        } else if (c == '\\') {
            if (atEnd())
                return false;
            c = m_data[m_pos++];
            switch (c) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case '\r':
                if (!atEnd() && m_data[m_pos] == '\n')
                    ++m_pos;
                continue;
            case '\n':
                continue;
            default:
                if (c >= '0' && c <= '7') {
                    unsigned value = c - '0';
                    for (int digits = 1; digits < 3 && !atEnd() && m_data[m_pos] >= '0' && m_data[m_pos] <= '7'; ++digits)
                        value = value * 8 + (m_data[m_pos++] - '0');
                    c = static_cast<unsigned char>(value & 0xFF);
                }
            }
        }
        // One byte of the token buffer holds the "(".
        if (n + 1 >= kMaxTokenLength)
            return false;
        hasZero = hasZero || c == 0;
        bytes[n++] = c;
    }
    if (n >= 2 && n % 2 == 0 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))
        && utf16ToToken(bytes, n, token))
        return true;
    if (hasZero) {
        if (2 * (n + 1) > ContentTokenizer::kTokenSize)
            return false;
        static constexpr char kDigits[] = "0123456789ABCDEF";
        token[0] = '<';
        for (size_t i = 0; i < n; ++i) {
            token[1 + 2 * i] = kDigits[bytes[i] >> 4];
            token[2 + 2 * i] = kDigits[bytes[i] & 0xF];
        }
        token[1 + 2 * n] = '\0';
        return true;
    }
    token[0] = '(';
    std::memcpy(token + 1, bytes, n);
    token[1 + n] = '\0';
    return true;
}

bool ContentTokenizer::readHex(char* token)
{
    size_t length = 1;
    size_t whiteRun = 0;
    token[0] = '<';
    for (;;) {
        if (atEnd())
            return false;
        const unsigned char c = m_data[m_pos++];
        if (c == '>')
            break;
        if (isPdfWhiteSpace(c)) {
            if (++whiteRun > kMaxHexWhiteSpaceRun)
                return false;
            continue;
        }
        whiteRun = 0;
        if (hexDigitValue(c) < 0 || length >= kMaxTokenLength)
            return false;
        token[length++] = static_cast<char>(c);
    }
    if (length == 1) {
        std::memcpy(token, "(", 2);
        return true;
    }
    token[length] = '\0';
    return true;
}

bool ContentTokenizer::readRegular(char* token)
{
    size_t length = 0;
    const bool name = m_data[m_pos] == '/';
    if (name)
        token[length++] = static_cast<char>(m_data[m_pos++]);
    while (!atEnd()) {
        unsigned char c = m_data[m_pos];
        if (isPdfWhiteSpace(c) || isDelimiter(c))
            break;
        ++m_pos;
        if (name && c == '#' && m_pos + 1 < m_size && hexDigitValue(m_data[m_pos]) >= 0 && hexDigitValue(m_data[m_pos + 1]) >= 0) {
            c = static_cast<unsigned char>(hexDigitValue(m_data[m_pos]) << 4 | hexDigitValue(m_data[m_pos + 1]));
            m_pos += 2;
        }
        if (length >= kMaxTokenLength)
            return false;
        token[length++] = static_cast<char>(c);
    }
    token[length] = '\0';
    // A byte that is neither white space, a delimiter nor a regular character cannot occur
    // here, so an empty token only comes from a lone "/" (an empty name, kept as "/").
    return length > 0;
}

bool ContentTokenizer::skipInlineImage(char* token)
{
    // The image's dictionary runs up to ID; its data is binary and is not tokenised at all.
    do {
        if (!readToken(token, true))
            return false;
    } while (std::strcmp(token, "ID") != 0);
    if (!atEnd() && isPdfWhiteSpace(m_data[m_pos]))
        ++m_pos;
    for (size_t i = m_pos; i + 1 < m_size; ++i) {
        if (m_data[i] != 'E' || m_data[i + 1] != 'I')
            continue;
        const bool spaceBefore = i == m_pos || isPdfWhiteSpace(m_data[i - 1]);
        const bool endAfter = i + 2 == m_size || isPdfWhiteSpace(m_data[i + 2]) || isDelimiter(m_data[i + 2]);
        if (spaceBefore && endAfter) {
            m_pos = i + 2;
            std::memcpy(token, "EI", 3);
            return true;
        }
    }
    m_pos = m_size;
    return false;
}

} // namespace varnel::pdf
