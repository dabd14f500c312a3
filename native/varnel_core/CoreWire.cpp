/*
 * Encodes and decodes the byte format of calls and answers: little-endian integers, strings and
 * byte arrays behind a 32-bit length, and optional strings behind a flag. Writer appends fields,
 * while Reader moves forward through a request and throws WireError when a read would pass its
 * end. Fields carry no names or types, so both sides must keep the same order. The frame functions
 * put a tag ahead of the payload: 0 for a value, 1 for an error, 2 for the end and 3 for a panic.
 */
#include "native/varnel_core/CoreWire.h"

#include "native/varnel_core/VarnelCoreAbi.h"

namespace varnel {

// Lowest byte first: 258 is written as 2, 1, 0, 0.
void Writer::i32(int32_t v)
{
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        u8(static_cast<uint8_t>(u >> (8 * i)));
}

void Writer::i64(int64_t v)
{
    auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        u8(static_cast<uint8_t>(u >> (8 * i)));
}

// The length counts bytes, not characters.
void Writer::str(const std::string& s)
{
    i32(static_cast<int32_t>(s.size()));
    raw(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void Writer::bytes(const std::vector<uint8_t>& b)
{
    i32(static_cast<int32_t>(b.size()));
    raw(b.data(), b.size());
}

// An absent string is one flag byte; an empty one is the flag and a zero length, so the two stay
// distinct.
void Writer::optStr(const std::optional<std::string>& s)
{
    boolean(s.has_value());
    if (s)
        str(*s);
}

// Comparing with what remains avoids an overflow in position plus length, and a failed read leaves
// the position unchanged. The pointer leads into the request itself, so callers copy what they
// keep.
const uint8_t* Reader::take(std::size_t n)
{
    if (n > remaining())
        throw WireError("request ended early");
    const auto* p = m_data + m_pos;
    m_pos += n;
    return p;
}

int32_t Reader::i32()
{
    const auto* p = take(4);
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

int64_t Reader::i64()
{
    const auto* p = take(8);
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= static_cast<uint64_t>(p[i]) << (8 * i);
    return static_cast<int64_t>(u);
}

std::string Reader::str()
{
    const auto n = i32();
    // Tested before the cast, which would turn -1 into a huge size.
    if (n < 0)
        throw WireError("negative length");
    const auto* p = take(static_cast<std::size_t>(n));
    return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)};
}

std::vector<uint8_t> Reader::bytes()
{
    const auto n = i32();
    if (n < 0)
        throw WireError("negative length");
    const auto* p = take(static_cast<std::size_t>(n));
    return {p, p + n};
}

std::optional<std::string> Reader::optStr()
{
    if (!boolean())
        return std::nullopt;
    return str();
}

std::vector<uint8_t> valueFrame(const std::vector<uint8_t>& payload)
{
    Writer w;
    w.u8(0);
    w.raw(payload.data(), payload.size());
    return std::move(w.data());
}

std::vector<uint8_t> errorFrame(int32_t kind, const std::string& message)
{
    Writer w;
    w.u8(1);
    w.i32(kind);
    w.str(message);
    return std::move(w.data());
}

std::vector<uint8_t> errorFrame(const std::string& message)
{
    return errorFrame(VC_ERROR_KIND_OTHER, message);
}

std::vector<uint8_t> endFrame()
{
    return {2};
}

std::vector<uint8_t> panicFrame(const std::string& message)
{
    Writer w;
    w.u8(3);
    w.str(message);
    return std::move(w.data());
}

std::vector<uint8_t> boolFrame(bool value)
{
    Writer w;
    w.boolean(value);
    return valueFrame(w.data());
}

// The text "ab" gives 7 bytes: the tag 0, the length 2, 0, 0, 0, and the two letters.
std::vector<uint8_t> stringFrame(const std::string& value)
{
    Writer w;
    w.str(value);
    return valueFrame(w.data());
}

// An empty list is still a value: the tag and a count of zero.
std::vector<uint8_t> stringListFrame(const std::vector<std::string>& values)
{
    Writer w;
    w.i32(static_cast<int32_t>(values.size()));
    for (const auto& s : values)
        w.str(s);
    return valueFrame(w.data());
}

} // namespace varnel
