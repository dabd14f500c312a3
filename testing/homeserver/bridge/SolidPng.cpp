/*
 * Writes a one-colour PNG from scratch, with zlib for the compression and the checksums. solidPng
 * lays out the raw rows, deflates them and wraps header, pixels and end mark in chunks through
 * putChunk.
 */
#include "testing/homeserver/bridge/SolidPng.h"

#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace pellum::homeserver::bridge {

namespace {

// PNG stores its integers with the highest byte first: 320 becomes 00 00 01 40.
void putBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xff);
}

void putChunk(std::string& out, const char* type, const std::string& data)
{
    putBigEndian(out, std::uint32_t(data.size()));
    // The checksum covers the type and the data but not the length, so the two are joined first.
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    putBigEndian(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

} // namespace

std::string solidPng(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    // Each row: filter byte 0, then RGB triples.
    std::string raw;
    raw.reserve(std::size_t(height) * (1 + 3 * std::size_t(width)));
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            raw += char(red);
            raw += char(green);
            raw += char(blue);
        }
    }
    // compressBound gives the worst case, so the buffer suffices. compress2 then overwrites
    // packedSize with the real length, which the IDAT chunk needs.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<Bytef> packed(packedSize);
    if (compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6) != Z_OK)
        throw std::runtime_error("cannot compress a PNG");

    std::string header;
    putBigEndian(header, std::uint32_t(width));
    putBigEndian(header, std::uint32_t(height));
    header += char(8); // bits per channel
    header += char(2); // RGB
    // Compression, filter and interlace method, all zero.
    header += std::string(3, '\0');

    std::string png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize));
    putChunk(png, "IEND", {});
    return png;
}

} // namespace pellum::homeserver::bridge
