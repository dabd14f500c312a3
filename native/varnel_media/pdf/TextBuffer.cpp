#include "native/varnel_media/pdf/TextBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace varnel::pdf {

TextBuffer::TextBuffer(size_t capacity)
{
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
    if (!m_data || n > kLimit || reserve > kLimit - n || m_length > kLimit - n - reserve)
        return false;
    if (m_length + n >= m_capacity) {
        const size_t grown = 2 * m_capacity + n + 1;
        auto* data = static_cast<char*>(std::realloc(m_data, grown));
        if (!data)
            return false;
        m_data = data;
        m_capacity = grown;
    }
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
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
    return data;
}

void appendJsonEscaped(std::string& out, std::string_view value)
{
    for (const char c : value) {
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

} // namespace varnel::pdf
