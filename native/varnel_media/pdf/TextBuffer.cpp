/*
 * Builds result text in a malloc'd block that stays NUL-terminated and within a fixed limit, and
 * prepares strings for JSON. Appends go through appendKeeping, which checks the limit, grows the
 * block if needed and then copies; release hands the block over and leaves the buffer unusable for
 * more text. The two free functions work on std::string and are independent of the buffer: one
 * escapes, the other repairs UTF-8.
 */
#include "native/varnel_media/pdf/TextBuffer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace varnel::pdf {

TextBuffer::TextBuffer(size_t capacity)
{
    // Even an empty text needs one byte for its NUL.
    if (capacity == 0)
        capacity = 1;
    m_data = static_cast<char*>(std::malloc(capacity));
    if (m_data) {
        m_data[0] = '\0';
        m_capacity = capacity;
    }
}

TextBuffer::~TextBuffer()
{
    std::free(m_data);
}

bool TextBuffer::append(std::string_view bytes)
{
    return appendKeeping(bytes, 0);
}

bool TextBuffer::appendKeeping(std::string_view bytes, size_t reserve)
{
    const size_t n = bytes.size();
    // Each subtraction is covered by the test before it, so none wraps. With 6 bytes left under
    // the limit, 4 bytes and a reserve of 2 fit; a reserve of 3 is refused.
    if (!m_data || n > kLimit || reserve > kLimit - n || m_length > kLimit - n - reserve)
        return false;
    // Equality grows too, because the NUL needs a byte: capacity 16, length 10 and 6 new bytes
    // give 39.
    if (m_length + n >= m_capacity) {
        const size_t grown = 2 * m_capacity + n + 1;
        auto* data = static_cast<char*>(std::realloc(m_data, grown));
        // A failed realloc leaves the old block valid, so m_data still holds the earlier text.
        if (!data)
            return false;
        m_data = data;
        m_capacity = grown;
    }
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (n > 0)
        std::memcpy(m_data + m_length, bytes.data(), n);
    m_length += n;
    m_data[m_length] = '\0';
    return true;
}

void TextBuffer::popBack()
{
    if (m_length > 0)
        m_data[--m_length] = '\0';
}

unsigned char TextBuffer::lastByte() const
{
    return m_length == 0 ? 0 : static_cast<unsigned char>(m_data[m_length - 1]);
}

char* TextBuffer::release()
{
    char* data = m_data;
    // Cleared so that the destructor does not free the caller's text.
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
    return data;
}

void appendJsonEscaped(std::string& out, std::string_view value)
{
    for (const char c : value) {
        // Where char is signed, UTF-8 bytes are negative and would pass the test for control
        // bytes.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
}

std::string validUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t min = 0;
        if (c < 0x80) {
            length = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            min = 0x10000;
        }
        bool ok = length > 0 && i + length <= text.size();
        // Keeps the payload bits of the lead byte: for E2 82 AC the mask is 0x0F, and the code
        // builds up as 2, 0x82, 0x20AC.
        uint32_t code = length <= 1 ? c : c & (0x3F >> (length - 1));
        for (size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past U+10FFFF. E0 80 80 decodes to 0,
        // below its minimum of 0x800, and as a failure advances one byte, it becomes three
        // replacement characters.
        ok = ok && code >= min && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (ok) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

} // namespace varnel::pdf
