/*
 * Writes one image of a PDF to disk in a form chosen from its filters. JPEG, JPEG 2000 and JBIG2
 * data is copied as stored, JPEG data wrapped in Flate is inflated first, and the rest is decoded
 * and rewritten as a 24-bit BMP. exportImage() picks the kind, builds the path and leads each case
 * to its writer. The caller's CallBudget runs through all of it, and writes are charged before the
 * output file is opened, so a refused image leaves no file behind.
 */
#include "native/varnel_media/pdf/ImageExport.h"

#include "native/varnel_media/pdf/PdfDocument.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace varnel::pdf {
namespace {

constexpr int kMaxImageSide = 16384;
// The 14-byte BMP file header plus the 40-byte info header.
constexpr size_t kBmpHeaderSize = 54;
constexpr size_t kCopyChunk = 8192;

// Closes the file on early exits. The normal path releases the handle and calls fclose itself,
// because buffered data may fail to reach the disk only at that point and the result has to be
// seen.
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Writes `bytes` to a new file at `path`; a file that could not be written whole is removed.
bool writeWhole(const std::string& path, std::string_view bytes)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size(); at += kCopyChunk) {
        const size_t n = std::min(kCopyChunk, bytes.size() - at);
        ok = std::fwrite(bytes.data() + at, 1, n, file.get()) == n;
    }
    // fclose stands first in the condition so that the file is closed even after a failed write;
    // it must be closed before it is removed below.
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok)
        std::remove(path.c_str());
    return ok;
}

// Stores the low 16 bits, least significant byte first, as BMP headers require.
void putU16(unsigned char* at, uint32_t v)
{
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void putU32(unsigned char* at, uint32_t v)
{
    putU16(at, v & 0xFFFF);
    putU16(at + 2, v >> 16);
}

std::optional<int> integerEntry(QPDFObjectHandle dict, const char* key)
{
    QPDFObjectHandle value = dict.getKey(key);
    if (!value.isNumber())
        return std::nullopt;
    const double number = value.getNumericValue();
    // Written as a negated comparison so that NaN is refused as well. The bound keeps the cast
    // within int; a fraction is cut off, so 8.9 gives 8.
    if (!(std::fabs(number) < 1e9))
        return std::nullopt;
    return static_cast<int>(number);
}

// Sample k of a row, at bit k * bits, most significant bit first.
uint32_t sampleAt(const unsigned char* row, size_t k, int bits)
{
    // With 4-bit samples, k = 1 starts at bit 4, so a first byte of 0xA7 gives 7. Samples may
    // cross bytes: with 12 bits, k = 1 takes the low half of byte 1 and all of byte 2.
    uint32_t value = 0;
    const size_t first = k * static_cast<size_t>(bits);
    for (int b = 0; b < bits; ++b) {
        const size_t bit = first + static_cast<size_t>(b);
        value = value << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

// Checks the dimensions and the resulting file size before decoding, so an oversized image costs
// no decoding work. Missing or unusable Width and Height become 0 and are refused by the range
// check.
std::optional<std::string> exportRawSamples(QPDFObjectHandle image, const std::string& path, CallBudget& budget)
{
    QPDFObjectHandle dict = image.getDict();
    const int width = integerEntry(dict, "/Width").value_or(0);
    const int height = integerEntry(dict, "/Height").value_or(0);
    int bits = integerEntry(dict, "/BitsPerComponent").value_or(0);
    if (bits <= 0)
        bits = 8;
    // Depths past 16 bits have no samples we could scale; they are skipped.
    if (width < 1 || width > kMaxImageSide || height < 1 || height > kMaxImageSide || bits > 16)
        return std::nullopt;
    const int components = hasName(dict, "/ColorSpace", "/DeviceGray") ? 1 : 3;
    // Source rows are padded to whole bytes: 10 gray pixels of 1 bit take 2 bytes.
    const size_t rowBytes = (static_cast<size_t>(bits) * width * components + 7) / 8;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels need 15 bytes and get 16.
    const size_t stride = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
    const size_t imageSize = stride * static_cast<size_t>(height);
    if (imageSize + kBmpHeaderSize > CallBudget::kMaxStreamBytes)
        return std::nullopt;
    const std::optional<std::string> samples = readStream(image, StreamRead::Decoded, budget);
    if (!samples || !budget.takeWrite(imageSize + kBmpHeaderSize))
        return std::nullopt;

    unsigned char header[kBmpHeaderSize] = {'B', 'M'};
    putU32(header + 2, static_cast<uint32_t>(imageSize + kBmpHeaderSize));
    putU32(header + 10, kBmpHeaderSize);
    putU32(header + 14, 40);
    putU32(header + 18, static_cast<uint32_t>(width));
    // A negative height marks the rows as stored top to bottom, which is the order of PDF samples,
    // so they can be written as they are read.
    putU32(header + 22, static_cast<uint32_t>(-height));
    putU16(header + 26, 1);
    putU16(header + 28, 24);
    putU32(header + 34, static_cast<uint32_t>(imageSize));
    putU32(header + 38, 2835);
    putU32(header + 42, 2835);

    File file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return std::nullopt;
    bool ok = std::fwrite(header, 1, sizeof header, file.get()) == sizeof header;
    std::vector<unsigned char> row(rowBytes);
    std::vector<unsigned char> out(stride, 0);
    // The depth is between 1 and 16 here, so the shift is defined and the divisor below is at
    // least 1.
    const uint32_t maxValue = (uint32_t{1} << bits) - 1;
    for (int y = 0; ok && y < height; ++y) {
        const size_t offset = static_cast<size_t>(y) * rowBytes;
        if (offset >= samples->size())
            break; // the file keeps fewer rows than its header says
        // A short last row reads its missing samples as 0.
        const size_t available = std::min(rowBytes, samples->size() - offset);
        std::memcpy(row.data(), samples->data() + offset, available);
        std::memset(row.data() + available, 0, rowBytes - available);
        for (int x = 0; x < width; ++x) {
            auto scaled = [&](size_t k) {
                // Maps the full sample range onto 0 to 255, rounding down: a 4-bit 7 becomes 7 *
                // 255 / 15 = 119, and a 1-bit 1 becomes 255.
                return static_cast<unsigned char>(uint64_t{sampleAt(row.data(), k, bits)} * 255 / maxValue);
            };
            unsigned char* pixel = out.data() + 3 * static_cast<size_t>(x);
            if (components == 1) {
                pixel[0] = pixel[1] = pixel[2] = scaled(static_cast<size_t>(x));
            } else {
                // BMP stores blue, green, red, the reverse of the source order.
                pixel[2] = scaled(3 * static_cast<size_t>(x));
                pixel[1] = scaled(3 * static_cast<size_t>(x) + 1);
                pixel[0] = scaled(3 * static_cast<size_t>(x) + 2);
            }
        }
        // The padding at the end of the row stays 0 from the buffer's creation, since the pixel
        // loop writes just the first 3 * width bytes.
        ok = std::fwrite(out.data(), 1, stride, file.get()) == stride;
    }
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok) {
        std::remove(path.c_str());
        return std::nullopt;
    }
    return path;
}

// A filter may be given as a plain name or as an array; an array counts when it holds exactly one
// name, as longer chains need decoding first.
bool isSingleName(QPDFObjectHandle filter, const char* a, const char* b = nullptr)
{
    auto matches = [&](QPDFObjectHandle name) { return name.isNameAndEquals(a) || (b && name.isNameAndEquals(b)); };
    if (filter.isName())
        return matches(filter);
    return filter.isArray() && filter.getArrayNItems() == 1 && matches(filter.getArrayItem(0));
}

} // namespace

ImageKind imageKind(QPDFObjectHandle image)
{
    QPDFObjectHandle filter = image.getDict().getKey("/Filter");
    if (isSingleName(filter, "/DCTDecode", "/JPXDecode"))
        return ImageKind::Jpeg;
    if (isSingleName(filter, "/JBIG2Decode"))
        return ImageKind::Jbig2;
    if (filter.isArray() && filter.getArrayNItems() == 2 && filter.getArrayItem(0).isNameAndEquals("/FlateDecode")
        && filter.getArrayItem(1).isNameAndEquals("/DCTDecode"))
        return ImageKind::DeflatedJpeg;
    // Also the answer for images without a filter and for other filter chains, whose data goes
    // through the decoder.
    return ImageKind::RawSamples;
}

std::optional<std::string> exportImage(QPDFObjectHandle image, std::string_view stem, CallBudget& budget)
{
    if (!image.isStream())
        return std::nullopt;
    const ImageKind kind = imageKind(image);
    std::string path(stem);
    path += kind == ImageKind::Jbig2 ? ".jbig2" : kind == ImageKind::RawSamples ? ".bmp" : ".jpg";
    // Tested with the extension included and before the stream is read.
    if (path.size() > kMaxImagePath)
        return std::nullopt;
    if (kind == ImageKind::RawSamples)
        return exportRawSamples(image, path, budget);

    std::optional<std::string> bytes = readStream(image, StreamRead::Raw, budget);
    if (!bytes)
        return std::nullopt;
    if (kind == ImageKind::DeflatedJpeg) {
        if (bytes->empty())
            return std::nullopt;
        // The input view points into the string being replaced. This works because the inflated
        // result is complete before the assignment releases the old bytes.
        bytes = inflateZlib(*bytes, budget.readLimit());
        if (!bytes || bytes->empty())
            return std::nullopt;
        budget.spendRead(bytes->size());
    }
    if (!budget.takeWrite(bytes->size()) || !writeWhole(path, *bytes))
        return std::nullopt;
    return path;
}

std::optional<std::string> inflateZlib(std::string_view input, size_t limit)
{
    // zlib counts its input in a uInt, so a longer input would be cut by the cast below.
    if (input.size() > std::numeric_limits<uInt>::max())
        return std::nullopt;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    std::string out;
    // A first guess that often avoids regrowth: 1000 input bytes start with 67,536 bytes of room,
    // then 135,072, and so on up to the limit.
    size_t capacity = std::min(limit, 2 * input.size() + 65536);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    int status = Z_OK;
    try {
        out.resize(capacity);
        for (;;) {
            // Computed anew in each round, because resizing may have moved the string.
            stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
            stream.avail_out = static_cast<uInt>(std::min<size_t>(capacity - stream.total_out, UINT32_MAX));
            status = inflate(&stream, Z_NO_FLUSH);
            if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR))
                break;
            if (stream.avail_out != 0)
                break; // all input used and the stream has not ended: it was cut short
            if (capacity >= limit)
                break;
            capacity = std::min(limit, 2 * capacity);
            out.resize(capacity);
        }
    } catch (const std::bad_alloc&) {
        // Caught here rather than passed on, so that inflateEnd still frees zlib's state.
        status = Z_MEM_ERROR;
    }
    const size_t produced = stream.total_out;
    inflateEnd(&stream);
    // Output is returned only after zlib has seen the end of the stream and checked it; partial
    // output is dropped.
    if (status != Z_STREAM_END)
        return std::nullopt;
    // Cuts off the spare room, which would otherwise follow the data as zero bytes.
    out.resize(produced);
    return out;
}

} // namespace varnel::pdf
