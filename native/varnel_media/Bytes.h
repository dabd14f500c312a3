#pragma once

// Reading fixed-width integers out of byte buffers without alignment assumptions.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnel_media {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le24(const uint8_t* p) { return p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16); }
inline uint32_t le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (p[2] << 8) | p[3];
}

// True when the n bytes of buf hold text at offset.
inline bool hasAt(const uint8_t* buf, size_t n, size_t offset, const void* text, size_t length)
{
    return offset + length <= n && std::memcmp(buf + offset, text, length) == 0;
}

} // namespace varnel_media
