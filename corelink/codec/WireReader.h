#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pellum::corelink {

//! \brief Reads values in the native core's wire form from a byte range it does not own.
//! Running past the end and malformed UTF-8 fail with a FormatError.
class WireReader
{
public:
    explicit WireReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    bool readBool();
    uint8_t readU8();
    int32_t readI32();
    uint32_t readU32();
    int64_t readI64();
    std::vector<uint8_t> readBytes();
    std::string readString();
    std::optional<std::string> readOptionalString();
    std::vector<std::string> readStringList();

    template<typename F>
    auto readOptional(F readValue) -> std::optional<decltype(readValue(*this))>
    {
        if (!readBool())
            return std::nullopt;
        return readValue(*this);
    }

    template<typename F>
    auto readList(F readItem) -> std::vector<decltype(readItem(*this))>
    {
        const auto count = readCount();
        std::vector<decltype(readItem(*this))> items;
        items.reserve(std::min(count, remaining()));
        for (std::size_t i = 0; i < count; ++i)
            items.push_back(readItem(*this));
        return items;
    }

    std::size_t remaining() const { return m_bytes.size() - m_offset; }
    bool atEnd() const { return remaining() == 0; }
    std::span<const uint8_t> rest() const { return m_bytes.subspan(m_offset); }

    //! True when \a text is well-formed UTF-8 (no overlong forms, no surrogates).
    static bool isValidUtf8(std::span<const uint8_t> text);

private:
    std::size_t readCount();
    std::span<const uint8_t> take(std::size_t count);

    std::span<const uint8_t> m_bytes;
    std::size_t m_offset = 0;
};

} // namespace pellum::corelink
