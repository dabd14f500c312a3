/*
 * Reads numbers, strings and lists from a byte range by moving one offset forward. Each read comes
 * down to one bounds-checked step that throws before the offset moves. The range is only viewed,
 * so its bytes must outlive the reader, but the strings and byte vectors handed out are copies.
 */
#include "corelink/codec/WireReader.h"

#include "core/errors/Errors.h"

namespace pellum::corelink {

namespace {

template<typename T>
T fromLittleEndian(std::span<const uint8_t> in)
{
    using U = std::make_unsigned_t<T>;
    // Shifting in the unsigned type makes the result independent of the machine's byte order: 2C
    // 01 00 00 gives 0x12C, which is 300, and four FF bytes give -1 as int32_t.
    U bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<U>(static_cast<U>(in[i]) << (8 * i));
    return static_cast<T>(bits);
}

} // namespace

std::span<const uint8_t> WireReader::take(std::size_t count)
{
    // The count is compared with what is left, not added to the offset, so a huge count cannot
    // wrap around and pass.
    if (count > remaining())
        throw FormatError("Native core message ended early: needed " + std::to_string(count) + " bytes at offset "
                          + std::to_string(m_offset) + ", " + std::to_string(remaining()) + " left");
    auto part = m_bytes.subspan(m_offset, count);
    m_offset += count;
    return part;
}

bool WireReader::readBool()
{
    return readU8() != 0;
}

uint8_t WireReader::readU8()
{
    return take(1)[0];
}

int32_t WireReader::readI32()
{
    return fromLittleEndian<int32_t>(take(4));
}

uint32_t WireReader::readU32()
{
    return fromLittleEndian<uint32_t>(take(4));
}

int64_t WireReader::readI64()
{
    return fromLittleEndian<int64_t>(take(8));
}

std::size_t WireReader::readCount()
{
    const auto count = readI32();
    // Must precede the cast, which would turn -1 into an enormous size.
    if (count < 0)
        throw FormatError("Negative length in native core message: " + std::to_string(count));
    return static_cast<std::size_t>(count);
}

std::vector<uint8_t> WireReader::readBytes()
{
    auto part = take(readCount());
    return {part.begin(), part.end()};
}

std::string WireReader::readString()
{
    auto part = take(readCount());
    if (!isValidUtf8(part))
        throw FormatError("Malformed UTF-8 in native core message");
    return {reinterpret_cast<const char*>(part.data()), part.size()};
}

std::optional<std::string> WireReader::readOptionalString()
{
    return readOptional([](WireReader& r) { return r.readString(); });
}

std::vector<std::string> WireReader::readStringList()
{
    return readList([](WireReader& r) { return r.readString(); });
}

bool WireReader::isValidUtf8(std::span<const uint8_t> text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = text[i];
        std::size_t extra = 0;
        uint32_t cp = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return false;
        }
        // The sum is the index of the sequence's last byte. For E2 82 at the end of a text, 0 + 2
        // reaches the size 2, so the cut sequence is rejected before it is read.
        if (i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const uint8_t c = text[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        // The minimum is looked up by the number of continuation bytes: C0 80 decodes to 0, below
        // 0x80, and fails.
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace pellum::corelink
