#include "services/dorvik/inference/StreamReaders.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <exception>

namespace pellum::dorvik {

namespace stream_readers_local {

// Bytes held back before a reader moves its unread tail to the front of its buffer:
// compacting rarely keeps a long body linear, compacting at all keeps memory bounded.
constexpr std::size_t kCompactAfter = 64 * 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

void trim(const char*& begin, const char*& end)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
}

bool startsWith(const char* begin, const char* end, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return static_cast<std::size_t>(end - begin) >= n && std::memcmp(begin, prefix, n) == 0;
}

//! The length of the sequence that starts with \a lead; 0 for a byte that cannot start one.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

//! Whether the \a available bytes at \a p (fewer than the sequence needs, or all of
//! them) can still be, or are, a well-formed sequence.
bool wellFormedSoFar(const unsigned char* p, int available)
{
    const unsigned char lead = p[0];
    for (int i = 1; i < available; ++i) {
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (i == 1) {
            if (lead == 0xE0)
                lo = 0xA0; // overlong
            else if (lead == 0xED)
                hi = 0x9F; // surrogates
            else if (lead == 0xF0)
                lo = 0x90; // overlong
            else if (lead == 0xF4)
                hi = 0x8F; // past U+10FFFF
        }
        if (p[i] < lo || p[i] > hi)
            return false;
    }
    return true;
}

//! Checks \a size bytes; the length of the valid prefix that ends on a character
//! boundary goes to \a complete. False when a malformed sequence is met.
bool scanUtf8(const unsigned char* p, std::size_t size, std::size_t& complete)
{
    std::size_t i = 0;
    while (i < size) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = sequenceLength(p[i]);
        const std::size_t available = std::min<std::size_t>(static_cast<std::size_t>(length), size - i);
        if (length == 0 || !wellFormedSoFar(p + i, static_cast<int>(available))) {
            complete = i;
            return false;
        }
        if (available < static_cast<std::size_t>(length))
            break;
        i += static_cast<std::size_t>(length);
    }
    complete = i;
    return true;
}

void deliver(const StreamItemCallback& callback, const char* begin, const char* end)
{
    if (!isOneJsonValue(begin, static_cast<std::size_t>(end - begin)))
        return;
    try {
        callback(QString::fromUtf8(begin, end - begin));
    } catch (const std::exception&) {
        // A reader that fails on one item loses that item only; the stream goes on.
    }
}

} // namespace stream_readers_local

bool isOneJsonValue(const char* data, std::size_t size)
{
    return nlohmann::json::accept(data, data + size);
}

bool Utf8Decoder::decode(const char* data, std::size_t size, std::string& out)
{
    using namespace stream_readers_local;
    // Finish a character carried over from the previous piece first.
    while (m_pendingSize > 0 && size > 0) {
        const int length = sequenceLength(static_cast<unsigned char>(m_pending[0]));
        m_pending[m_pendingSize++] = *data++;
        --size;
        if (!wellFormedSoFar(reinterpret_cast<const unsigned char*>(m_pending), static_cast<int>(m_pendingSize)))
            return false;
        if (m_pendingSize == static_cast<std::size_t>(length)) {
            out.append(m_pending, m_pendingSize);
            m_pendingSize = 0;
        }
    }
    std::size_t complete = 0;
    const bool valid = scanUtf8(reinterpret_cast<const unsigned char*>(data), size, complete);
    out.append(data, complete);
    if (!valid)
        return false;
    for (std::size_t i = complete; i < size; ++i)
        m_pending[m_pendingSize++] = data[i];
    return true;
}

SseReader::SseReader(StreamItemCallback onEvent) : m_onEvent(std::move(onEvent)) {}

void SseReader::feed(const char* data, std::size_t size)
{
    const std::size_t searchFrom = m_buffer.size();
    m_buffer.append(data, size);
    const char* base = m_buffer.data();
    const void* found = nullptr;
    std::size_t from = searchFrom;
    while (from < m_buffer.size()
           && (found = std::memchr(base + from, '\n', m_buffer.size() - from)) != nullptr) {
        const auto lf = static_cast<std::size_t>(static_cast<const char*>(found) - base);
        line(base + m_scanned, base + lf);
        m_scanned = lf + 1;
        from = lf + 1;
    }
    if (m_scanned == m_buffer.size()) {
        m_buffer.clear();
        m_scanned = 0;
    } else if (m_scanned >= stream_readers_local::kCompactAfter && m_scanned * 2 >= m_buffer.size()) {
        m_buffer.erase(0, m_scanned);
        m_scanned = 0;
    }
}

void SseReader::finish()
{
    // The unfinished last line is not an event.
    m_buffer.clear();
    m_scanned = 0;
}

void SseReader::line(const char* begin, const char* end)
{
    using namespace stream_readers_local;
    trim(begin, end);
    if (begin == end || *begin == ':' || !startsWith(begin, end, "data:"))
        return;
    begin += 5;
    trim(begin, end);
    if (begin == end || (end - begin == 6 && std::memcmp(begin, "[DONE]", 6) == 0))
        return;
    deliver(m_onEvent, begin, end);
}

RawObjectReader::RawObjectReader(StreamItemCallback onObject) : m_onObject(std::move(onObject)) {}

void RawObjectReader::feed(const char* data, std::size_t size)
{
    m_buffer.append(data, size);
    const char* base = m_buffer.data();
    const std::size_t end = m_buffer.size();
    for (std::size_t i = m_scanned; i < end; ++i) {
        const char c = base[i];
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
            continue;
        }
        if (c == '"') {
            m_inString = true;
        } else if (c == '{') {
            if (m_depth == 0) {
                m_objectStart = i;
                m_hasStart = true;
            }
            ++m_depth;
        } else if (c == '}') {
            if (m_depth == 1 && m_hasStart) {
                const char* begin = base + m_objectStart;
                if (isOneJsonValue(begin, i + 1 - m_objectStart)) {
                    try {
                        m_onObject(QString::fromUtf8(begin, static_cast<qsizetype>(i + 1 - m_objectStart)));
                        m_consumed = i + 1;
                    } catch (const std::exception&) {
                        // Not consumed: the object stays in the buffer until a later one is.
                    }
                }
                m_hasStart = false;
            }
            --m_depth;
        }
    }
    m_scanned = end;
    compact();
}

void RawObjectReader::finish()
{
    m_buffer.clear();
    m_scanned = m_consumed = m_objectStart = 0;
    m_hasStart = m_inString = m_escaped = false;
    m_depth = 0;
}

void RawObjectReader::compact()
{
    if (m_consumed == 0)
        return;
    if (m_consumed < m_buffer.size() && (m_consumed < stream_readers_local::kCompactAfter || m_consumed * 2 < m_buffer.size()))
        return;
    m_buffer.erase(0, m_consumed);
    m_scanned -= m_consumed;
    if (m_hasStart)
        m_objectStart -= m_consumed;
    m_consumed = 0;
}

} // namespace pellum::dorvik
