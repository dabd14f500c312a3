#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
#include <functional>
#include <string>

namespace pellum::dorvik {

//! \brief Strict, incremental UTF-8 checking: a character split between two pieces is
//! carried to the next piece; malformed bytes (a bad lead or continuation byte, an
//! overlong form, a surrogate, a code point past U+10FFFF) are refused.
class Utf8Decoder
{
public:
    //! The complete, valid characters of the carried bytes and \a piece, as UTF-8 bytes
    //! appended to \a out; false at the first malformed sequence, after the valid bytes
    //! before it were appended.
    bool decode(const char* data, std::size_t size, std::string& out);
    //! True when no partial character is left over at the end of the body.
    bool finish() const { return m_pendingSize == 0; }

private:
    char m_pending[4] = {};
    std::size_t m_pendingSize = 0;
};

//! Receives one event or object as text; a failure it throws loses that item only.
using StreamItemCallback = std::function<void(const QString&)>;

//! \brief The reader of a server-sent-event body: each complete "data:" line whose
//! trimmed payload is JSON is one event.
//!
//! Only lines ended by a line feed are read; the unfinished last line waits for more
//! bytes (and is dropped when the body ends without its line feed). Lines are trimmed
//! (carriage returns included); empty lines, comments (":"), "event:", "id:" and other
//! lines are skipped, as are payloads that are empty, "[DONE]" or not one JSON value.
//! Lines are never joined. Every byte is looked at once.
class SseReader
{
public:
    explicit SseReader(StreamItemCallback onEvent);
    //! Reads \a size valid UTF-8 bytes.
    void feed(const char* data, std::size_t size);
    //! The body ended: whatever is still buffered is an unfinished line and is dropped.
    void finish();
    //! Bytes held back, waiting for their line feed.
    std::size_t buffered() const { return m_buffer.size() - m_scanned; }

private:
    void line(const char* begin, const char* end);

    StreamItemCallback m_onEvent;
    std::string m_buffer;
    std::size_t m_scanned = 0;
};

//! \brief The reader of a body that streams a JSON array of objects: every complete
//! top-level object that parses is one item; the brackets, commas and line breaks
//! between them are dropped.
//!
//! The scan keeps its state (inside a string, after a backslash, brace depth, where the
//! current object began) across pieces, so each byte is looked at once however the body
//! is cut. Inside a string a backslash escapes exactly the next character, so a string
//! ending in an escaped backslash (`"C:\\"`) closes where it should.
class RawObjectReader
{
public:
    explicit RawObjectReader(StreamItemCallback onObject);
    void feed(const char* data, std::size_t size);
    //! The body ended: an unfinished object is dropped.
    void finish();
    std::size_t buffered() const { return m_buffer.size() - m_consumed; }

private:
    void compact();

    StreamItemCallback m_onObject;
    std::string m_buffer;
    std::size_t m_scanned = 0;
    std::size_t m_consumed = 0;
    std::size_t m_objectStart = 0;
    bool m_hasStart = false;
    bool m_inString = false;
    bool m_escaped = false;
    long m_depth = 0;
};

//! True when \a size bytes at \a data hold exactly one JSON value (surrounding
//! whitespace allowed).
bool isOneJsonValue(const char* data, std::size_t size);

} // namespace pellum::dorvik
