#pragma once

#include "corelink/codec/WireBuffer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pellum::corelink {

//! \brief Appends values in the native core's wire form: little-endian, no padding,
//! signed 32-bit lengths and counts, optionals as a presence byte and the value.
class WireWriter
{
public:
    explicit WireWriter(WireBuffer& buffer) : m_buffer(buffer) {}

    void writeBool(bool value);
    void writeU8(uint8_t value);
    void writeI32(int32_t value);
    void writeU32(uint32_t value);
    void writeI64(int64_t value);
    void writeBytes(std::span<const uint8_t> bytes);
    //! The bytes as they are, without a length: an already encoded value.
    void writeRaw(std::span<const uint8_t> bytes);
    void writeString(std::string_view text);
    void writeOptionalString(const std::optional<std::string>& text);
    void writeStringList(const std::vector<std::string>& list);

    template<typename T, typename F>
    void writeOptional(const std::optional<T>& value, F writeValue)
    {
        writeBool(value.has_value());
        if (value)
            writeValue(*this, *value);
    }

    template<typename T, typename F>
    void writeList(const std::vector<T>& list, F writeItem)
    {
        writeI32(checkedCount(list.size()));
        for (const auto& item : list)
            writeItem(*this, item);
    }

    int32_t length() const { return m_buffer.length(); }

private:
    static int32_t checkedCount(std::size_t count);
    void append(const void* bytes, std::size_t count);

    WireBuffer& m_buffer;
};

} // namespace pellum::corelink
