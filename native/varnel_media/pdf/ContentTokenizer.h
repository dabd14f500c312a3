#pragma once
// Tokens of PDF content streams and ToUnicode maps, read from already decoded bytes.

#include <cstddef>
#include <cstdint>

namespace varnel::pdf {

//! \brief Splits decoded content-stream bytes into the token forms the interpreter reads.
//!
//! Forms: numbers, operators, names ("/" kept, #xx resolved) and booleans as their text; a
//! literal string as "(" and its bytes with escapes resolved; a literal holding a zero byte
//! as "<" and its bytes in upper-case hexadecimal; a literal whose content begins with a
//! UTF-16 byte-order mark as "(" and its UTF-8; a hexadecimal string as "<" and its digits
//! without white space; "<>" as "(" (an empty literal); "[", "]", "{", "}", "<<", ">>" on
//! their own. An inline image (BI ... ID data EI) is one token "EI". next() fails at the end,
//! on malformed syntax and on any token longer than 255 bytes; the stream ends there.
class ContentTokenizer
{
public:
    static constexpr size_t kTokenSize = 256; //!< bytes of a token buffer, NUL included

    ContentTokenizer(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

    //! Reads the next token into `token` (kTokenSize bytes, NUL-terminated).
    bool next(char* token);

private:
    bool readToken(char* token, bool inInlineImage);
    bool readLiteral(char* token);
    bool readHex(char* token);
    bool readRegular(char* token);
    bool skipInlineImage(char* token);
    bool atEnd() const { return m_pos >= m_size; }

    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

bool isPdfWhiteSpace(unsigned char c);
//! The value of a hexadecimal digit (either case), or -1.
int hexDigitValue(unsigned char c);
//! Writes `code` (at most U+10FFFF) as UTF-8 into `out`, returns the byte count (1 to 4).
size_t encodeUtf8(uint32_t code, char* out);

} // namespace varnel::pdf
