/*
 * Tells whether a text is exactly one well-formed JSON value, without building it. Reader moves
 * forward through the bytes and checks single tokens, while isJsonText() keeps track of the
 * nesting and of what may come next. A token check that fails may leave the reader in the middle
 * of a token, so the whole check ends there.
 */
#include "testing/backend/JsonTextCheck.h"

#include <charconv>
#include <string>
#include <system_error>

namespace pellum::backend {

namespace {

//! A forward reader over the bytes; each step answers whether what it read is well formed.
class Reader
{
public:
    // The bytes are read as unsigned, since with a signed char those from 0x80 up would be
    // negative and fail the control character test in string(). The reader does not copy the text,
    // which must outlive it.
    explicit Reader(std::string_view text)
        : m_at(reinterpret_cast<const unsigned char*>(text.data())), m_end(m_at + text.size())
    {
    }

    bool atEnd() const { return m_at == m_end; }
    bool at(char c) const { return m_at != m_end && *m_at == static_cast<unsigned char>(c); }
    // Moves only on a match, so several characters can be tried in turn at the same place.
    bool take(char c)
    {
        if (!at(c))
            return false;
        ++m_at;
        return true;
    }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    //! A string, a number or a literal: any value but an array or object.
    bool scalar()
    {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '"': return string();
        case 't': return word("true");
        case 'f': return word("false");
        case 'n': return word("null");
        default: return number();
        }
    }

    bool string()
    {
        if (!take('"'))
            return false;
        while (m_at != m_end) {
            const unsigned char c = *m_at;
            if (c == '"') {
                ++m_at;
                return true;
            }
            // Control characters, a raw line break among them, may stand in a string only as
            // escapes.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!escape())
                    return false;
            } else if (c < 0x80) {
                ++m_at;
            } else if (!sequence()) {
                return false;
            }
        }
        return false;
    }

private:
    // Checks the length first, so the loop cannot run past the end. What follows the word is left
    // to the caller: "truex" passes here and fails in isJsonText() at the x.
    bool word(std::string_view text)
    {
        if (std::size_t(m_end - m_at) < text.size())
            return false;
        for (const char c : text)
            if (*m_at++ != static_cast<unsigned char>(c))
                return false;
        return true;
    }

    bool digits()
    {
        const unsigned char* start = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        return m_at != start;
    }

    //! A number, which must also fit a double: the library refuses one that overflows.
    bool number()
    {
        const unsigned char* start = m_at;
        take('-');
        const unsigned char* whole = m_at;
        // A leading 0 must stand alone: of "01" only the 0 is read, and the 1 left over is refused
        // later. The range test does not move, so digits() reads the first digit too.
        if (!take('0') && !(m_at != m_end && *m_at >= '1' && *m_at <= '9' && digits()))
            return false;
        const unsigned char* wholeEnd = m_at;
        const unsigned char* fraction = m_at;
        if (take('.')) {
            fraction = m_at;
            if (!digits())
                return false;
        }
        const unsigned char* fractionEnd = m_at;
        long exponent = 0;
        if (take('e') || take('E')) {
            // At most one sign is taken: after a plus the minus is not tried, so "1e+-5" fails for
            // want of digits.
            const bool negative = !take('+') && take('-');
            const unsigned char* digitsAt = m_at;
            if (!digits())
                return false;
            // Past a million the exponent's size no longer matters.
            for (const unsigned char* d = digitsAt; d != m_at && exponent < 1000000; ++d)
                exponent = exponent * 10 + (*d - '0');
            if (negative)
                exponent = -exponent;
        }
        // The power of ten of the first digit that is not 0.
        long magnitude = 0;
        if (*whole != '0') {
            // For 123.4e5 there are three whole digits, so 3 - 1 + 5 = 7, as in 1.234e7.
            magnitude = long(wholeEnd - whole) - 1 + exponent;
        } else {
            const unsigned char* first = fraction;
            while (first != fractionEnd && *first == '0')
                ++first;
            // Every digit is 0, so the value is 0 and fits whatever the exponent is, as in 0e999.
            if (first == fractionEnd)
                return true;
            // For 0.00123e4 two zeros are skipped, so -2 - 1 + 4 = 1, as in 1.23e1.
            magnitude = -long(first - fraction) - 1 + exponent;
        }
        // The largest double is about 1.797e308, so only a magnitude of 308 needs a real
        // conversion: 1.7e308 passes and 1.8e308 does not. Tiny numbers such as 1e-400 are
        // accepted here without from_chars, which would report them as out of range.
        if (magnitude != 308)
            return magnitude < 308;
        double value = 0;
        const auto read = std::from_chars(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(m_at), value);
        return read.ec == std::errc();
    }

    //! Four hex digits after "\u", as a code unit; -1 when they are not there.
    int hexUnit()
    {
        if (m_end - m_at < 4)
            return -1;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = *m_at++;
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return -1;
            // For 20AC the unit grows as 2, 32, 522, 8364.
            unit = unit * 16 + digit;
        }
        return unit;
    }

    //! An escape at the backslash; a surrogate must come in a pair of escapes.
    bool escape()
    {
        ++m_at;
        if (m_at == m_end)
            return false;
        const unsigned char c = *m_at++;
        switch (c) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return true;
        case 'u': break;
        default: return false;
        }
        const int unit = hexUnit();
        // The second half of a pair may not come first. A missing hex unit, given as -1, is caught
        // here too.
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return false;
        if (unit < 0xD800 || unit > 0xDBFF)
            return true;
        if (!take('\\') || !take('u'))
            return false;
        const int low = hexUnit();
        return low >= 0xDC00 && low <= 0xDFFF;
    }

    //! One multi-byte UTF-8 sequence at its lead byte: no overlong form, no surrogate,
    //! nothing past U+10FFFF.
    bool sequence()
    {
        const unsigned char lead = *m_at++;
        int rest = 0;
        // These bounds hold for the second byte only, which is where overlong forms, surrogates
        // and values that are too large show. E0 80 fails because 80 is below A0, and ED A0
        // because A0 is above 9F.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            rest = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            rest = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            rest = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            // Reached by continuation bytes without a lead, by C0 and C1, which could only start
            // overlong forms, and by F5 and up.
            return false;
        }
        // The step resets the bounds, so the third and fourth bytes may be anything from 80 to BF.
        for (int i = 0; i < rest; ++i, low = 0x80, high = 0xBF) {
            if (m_at == m_end || *m_at < low || *m_at > high)
                return false;
            ++m_at;
        }
        return true;
    }

    // Must stay declared before m_end, whose initial value is computed from it.
    const unsigned char* m_at;
    const unsigned char* m_end;
};

} // namespace

// The outer loop reads one value, the inner one what follows it. For {"a":[1]} the open list grows
// to "{" and "{[", the 1 is a whole value, then ] and } each remove one entry and the end gives
// true. An empty text fails, as there is no value to read.
bool isJsonText(std::string_view text)
{
    Reader in(text);
    // The open arrays and objects, innermost last; no recursion, so any depth is read.
    std::string open;
    for (;;) {
        // A value.
        in.skipSpace();
        bool closed = false;
        if (in.take('[')) {
            in.skipSpace();
            if (in.take(']'))
                closed = true;
            else
                open += '[';
        } else if (in.take('{')) {
            in.skipSpace();
            if (in.take('}')) {
                closed = true;
            } else {
                // The first key and its colon are read here and later ones after a comma, so the
                // outer loop always stands at a value.
                if (!in.string())
                    return false;
                in.skipSpace();
                if (!in.take(':'))
                    return false;
                open += '{';
            }
        } else if (in.scalar()) {
            closed = true;
        } else {
            return false;
        }
        // A container was just opened and is not empty, so its first element is read next.
        if (!closed)
            continue;
        // After a whole value: the end, a comma, or the close of what holds it.
        for (;;) {
            in.skipSpace();
            // Outside all containers only space may follow, so "1 2" is refused.
            if (open.empty())
                return in.atEnd();
            if (in.take(',')) {
                if (open.back() == '{') {
                    in.skipSpace();
                    if (!in.string())
                        return false;
                    in.skipSpace();
                    if (!in.take(':'))
                        return false;
                }
                // Goes back to read a value, which refuses a trailing comma: in "[1,]" the ] does
                // not start one.
                break;
            }
            // The close must match the innermost open container, so "[1}" fails.
            if (!in.take(open.back() == '[' ? ']' : '}'))
                return false;
            open.pop_back();
        }
    }
}

} // namespace pellum::backend
