/*
 * Appends encoded numbers, strings and lists to a buffer that it refers to but does not own. Each
 * write ends in one step that grows the buffer, copies the bytes and then advances the used
 * length. That length lives in the buffer, so a second writer on it continues where the first
 * stopped.
 */
#include "corelink/codec/WireWriter.h"

#include "core/errors/Errors.h"

#include <cstring>
#include <limits>
#include <string>

namespace pellum::corelink {

namespace {

template<typename T>
void toLittleEndian(T value, uint8_t* out)
{
    using U = std::make_unsigned_t<T>;
    // The lowest byte goes first whatever the machine's order: the int32_t 300 becomes 2C 01 00
    // 00.
    auto bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

} // namespace

int32_t WireWriter::checkedCount(std::size_t count)
{
    if (count > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        throw ArgumentError("Value too large for the native core wire form: " + std::to_string(count));
    return static_cast<int32_t>(count);
}

void WireWriter::append(const void* bytes, std::size_t count)
{
    const auto needed = static_cast<std::size_t>(m_buffer.length()) + count;
    // The check bounds the new total, which keeps the later cast to int32_t exact. Growing may
    // move the storage, so the data pointer is fetched only afterwards; if growing throws, the
    // used length is unchanged.
    m_buffer.reserve(checkedCount(needed));
    // An empty span may hold a null pointer, which memcpy must not receive even for zero bytes.
    if (count > 0)
        std::memcpy(m_buffer.data() + m_buffer.length(), bytes, count);
    m_buffer.setLength(static_cast<int32_t>(needed));
}

void WireWriter::writeBool(bool value)
{
    writeU8(value ? 1 : 0);
}

void WireWriter::writeU8(uint8_t value)
{
    append(&value, 1);
}

void WireWriter::writeI32(int32_t value)
{
    uint8_t out[4];
    toLittleEndian(value, out);
    append(out, sizeof out);
}

void WireWriter::writeU32(uint32_t value)
{
    uint8_t out[4];
    toLittleEndian(value, out);
    append(out, sizeof out);
}

void WireWriter::writeI64(int64_t value)
{
    uint8_t out[8];
    toLittleEndian(value, out);
    append(out, sizeof out);
}

void WireWriter::writeBytes(std::span<const uint8_t> bytes)
{
    // The length counts bytes, not characters: "ab" becomes 02 00 00 00 61 62.
    writeI32(checkedCount(bytes.size()));
    append(bytes.data(), bytes.size());
}

void WireWriter::writeRaw(std::span<const uint8_t> bytes)
{
    append(bytes.data(), bytes.size());
}

void WireWriter::writeString(std::string_view text)
{
    writeBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void WireWriter::writeOptionalString(const std::optional<std::string>& text)
{
    writeOptional(text, [](WireWriter& w, const std::string& s) { w.writeString(s); });
}

void WireWriter::writeStringList(const std::vector<std::string>& list)
{
    writeList(list, [](WireWriter& w, const std::string& s) { w.writeString(s); });
}

} // namespace pellum::corelink
