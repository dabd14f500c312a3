#pragma once
// The growing, size-capped UTF-8 buffer behind every text and JSON result of the PDF family.
// Its bytes are allocated with the C allocator so that the caller can release a result
// with free_pdf_string.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnel::pdf {

//! \brief Heap text that never grows past 16 MiB.
//!
//! An append that would pass the limit, or whose reallocation fails, is dropped whole and
//! silently; later appends that still fit are made. The data is always NUL-terminated.
class TextBuffer
{
public:
    static constexpr size_t kLimit = 16 * 1024 * 1024;

    explicit TextBuffer(size_t capacity);
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    //! False when the starting allocation failed; such a buffer accepts nothing.
    bool ok() const { return m_data != nullptr; }

    bool append(std::string_view bytes);
    bool appendChar(char c) { return append(std::string_view(&c, 1)); }
    //! Appends `bytes` only when `reserve` more bytes would still fit after them, so that a
    //! closing bracket written later can never be the append that is refused.
    bool appendKeeping(std::string_view bytes, size_t reserve);

    //! Removes the last byte, if any.
    void popBack();

    size_t length() const { return m_length; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_length == 0; }
    //! The last byte of the text, or 0 for an empty buffer.
    unsigned char lastByte() const;
    std::string_view view() const { return {m_data ? m_data : "", m_length}; }

    //! Hands the text to the caller, who frees it with std::free; the buffer is empty after.
    char* release();

private:
    char* m_data = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
};

//! Appends `value` to `out` with the escaping of the family's JSON texts: backslash, quote,
//! tab, line feed and carriage return escaped, other control bytes as \u00XX, every other
//! byte (UTF-8 included) as it is.
void appendJsonEscaped(std::string& out, std::string_view value);

//! `text` with every byte that is not part of a well-formed UTF-8 sequence replaced by
//! U+FFFD, so that JSON built from it is valid for strict readers.
std::string validUtf8(std::string_view text);

} // namespace varnel::pdf
