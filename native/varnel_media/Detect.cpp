// Format detection: a sniff of the first bytes against fixed signatures settles documents
// and archives and finds images; FFmpeg's probe classifies everything else and sizes the
// images.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "native/varnel_media/Bytes.h"
#include "native/varnel_media/FfmpegHandles.h"
#include "native/varnel_media/Guard.h"
#include "native/varnel_media/VarnelMediaAbi.h"

// Fills a FileFormatInfo for one path in up to three steps that share a buffer holding the start
// of the file. sniff goes first and may reopen the path to walk an Office or zip directory; when
// it returns true, nothing else runs. Otherwise probe asks FFmpeg for size, codecs, duration and
// bitrate, and sets the file type only if sniff left it at VM_FILE_OTHER. headerSize comes last,
// for images that still have no size. Failures inside sniff and probe are not reported: the fields
// they would have set just keep their earlier values.
static_assert(offsetof(FileFormatInfo, duration) == 72, "the program reads duration at 72");

namespace varnel_media {
namespace {

constexpr size_t kSniffBytes = 8192;
constexpr size_t kPdfSearchBytes = 1024;
// The zip end record is 22 bytes plus a comment of at most 65535, so 65557 bytes from the end of a
// file are enough to hold it.
constexpr size_t kZipTailBytes = 65557;
// Caps the allocation made from a size field that the file itself supplies.
constexpr uint32_t kZipMaxDirectory = 16u * 1024 * 1024;
// The header lists FAT sectors from byte 76 in 4-byte entries, and 76 + 109 * 4 = 512 is where it
// ends. A higher count would read past the header buffer.
constexpr uint32_t kCfbMaxFatSectors = 109;
// Bounds the walk along the directory chain, which would never end if the FAT entries formed a
// loop.
constexpr int kCfbMaxDirectorySectors = 4096;
constexpr uint32_t kCfbEndOfChain = 0xFFFFFFFEu;

// unique_ptr skips its deleter for null, so a failed fopen can be held and tested like any other
// result.
struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

void set_field(char (&field)[32], const char* source)
{
    // Clearing the whole field first supplies the terminator and leaves no stale bytes behind it.
    // At most 31 characters are copied, so longer text is cut.
    std::memset(field, 0, sizeof field);
    if (source)
        std::memcpy(field, source, std::min(std::strlen(source), sizeof field - 1));
}

bool readAt(FILE* f, long long offset, uint8_t* into, size_t length)
{
    // A short read counts as failure, so callers may use all length bytes after true.
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0
        && std::fread(into, 1, length, f) == length;
}

bool bmp_header_is_valid(const uint8_t* buf, size_t n)
{
    if (n < 18 || buf[0] != 'B' || buf[1] != 'M')
        return false;
    // The four reserved bytes must be zero. Two letters alone are a weak signature, so this and
    // the header size below keep text that starts with BM from passing.
    if (buf[6] || buf[7] || buf[8] || buf[9])
        return false;
    // The info header starts at byte 14 with its own size, and only these known sizes are
    // accepted.
    switch (le32(buf + 14)) {
    case 12: case 40: case 52: case 56: case 64: case 108: case 124:
        return true;
    default:
        return false;
    }
}

// Finds the central directory through the end record and looks for an entry whose name starts with
// prefix. For example, word/document.xml matches word/.
bool zipHasEntry(const char* path, const char* prefix)
{
    FilePtr f(std::fopen(path, "rb"));
    if (!f || fseeko(f.get(), 0, SEEK_END) != 0)
        return false;
    const long long size = ftello(f.get());
    // A file shorter than one end record can't be a zip, and the scan below relies on at least 22
    // bytes.
    if (size < 22)
        return false;
    const size_t tailLength = static_cast<size_t>(std::min<long long>(size, kZipTailBytes));
    std::vector<uint8_t> tail(tailLength);
    if (!readAt(f.get(), size - static_cast<long long>(tailLength), tail.data(), tailLength))
        return false;
    // Scans backwards because a comment of unknown length may follow the record. With a 100-byte
    // tail the first position tried is 78. The first signature met decides the result; earlier
    // ones are not tried.
    for (long long at = static_cast<long long>(tailLength) - 22; at >= 0; --at) {
        const uint8_t* record = tail.data() + at;
        if (!(record[0] == 0x50 && record[1] == 0x4B && record[2] == 0x05 && record[3] == 0x06))
            continue;
        const uint32_t directorySize = le32(record + 12);
        const uint32_t directoryOffset = le32(record + 16);
        // An empty directory has no entry to find, and one above the cap is refused before memory
        // is allocated for it.
        if (directorySize == 0 || directorySize > kZipMaxDirectory)
            return false;
        std::vector<uint8_t> directory(directorySize);
        if (!readAt(f.get(), directoryOffset, directory.data(), directorySize))
            return false;
        const size_t prefixLength = std::strlen(prefix);
        size_t pos = 0;
        // Each entry has 46 fixed bytes followed by name, extra field and comment. This condition
        // keeps the fixed part inside the buffer before its fields are read.
        while (pos + 46 <= directorySize) {
            const uint8_t* e = directory.data() + pos;
            if (!(e[0] == 0x50 && e[1] == 0x4B && e[2] == 0x01 && e[3] == 0x02))
                return false;
            const size_t nameLength = le16(e + 28);
            // The name must lie wholly inside the directory before memcmp may look at it.
            if (pos + 46 + nameLength > directorySize)
                return false;
            if (nameLength >= prefixLength && std::memcmp(e + 46, prefix, prefixLength) == 0)
                return true;
            // Skips all three variable parts: a name of 11, an extra field of 4 and no comment
            // move pos by 46 + 11 + 4 = 61.
            pos += 46 + nameLength + le16(e + 30) + le16(e + 32);
        }
        return false;
    }
    return false;
}

// Checks the OpenDocument convention that the first zip entry is an uncompressed file named
// mimetype, whose content can therefore be compared directly in the sniff buffer.
bool zip_mimetype_is(const uint8_t* buf, size_t n, const char* mime)
{
    if (n < 38 || !hasAt(buf, n, 0, "PK\x03\x04", 4))
        return false;
    // Method 0 means stored. With any other method the bytes after the name would be compressed
    // and could not be compared with mime.
    if (le16(buf + 8) != 0 || le16(buf + 26) != 8 || !hasAt(buf, n, 30, "mimetype", 8))
        return false;
    // 30 header bytes and the 8-byte name end at 38; the extra field, often empty, comes between
    // them and the content.
    const size_t start = 38 + static_cast<size_t>(le16(buf + 28));
    const size_t mimeLength = std::strlen(mime);
    // Both the text to compare and the entry's stated size must fit in what was read.
    if (start + mimeLength > n || start + static_cast<size_t>(le32(buf + 18)) > n)
        return false;
    return std::memcmp(buf + start, mime, mimeLength) == 0;
}

// Looks for a directory entry called name in a compound file: loads the FAT, then follows the
// directory's sector chain through it, comparing four entries per sector.
bool cfbHasStream(const char* path, const char* name)
{
    FilePtr f(std::fopen(path, "rb"));
    if (!f)
        return false;
    uint8_t header[512];
    if (!readAt(f.get(), 0, header, sizeof header))
        return false;
    // The sector size is stored as a power of two. Only 2^9 = 512 is handled, which the buffers
    // and offsets below assume.
    if (le16(header + 30) != 9)
        return false;
    const uint32_t fatSectors = le32(header + 44);
    if (fatSectors < 1 || fatSectors > kCfbMaxFatSectors)
        return false;
    std::vector<uint32_t> fat;
    fat.reserve(fatSectors * 128);
    uint8_t sector[512];
    for (uint32_t i = 0; i < fatSectors; ++i) {
        const uint32_t s = le32(header + 76 + 4 * i);
        // Sector 0 starts right after the 512-byte header, so sector 3 lies at 3 * 512 + 512 =
        // 2048.
        if (!readAt(f.get(), static_cast<long long>(s) * 512 + 512, sector, sizeof sector))
            return false;
        for (int k = 0; k < 128; ++k)
            fat.push_back(le32(sector + 4 * k));
    }
    const size_t nameLength = std::strlen(name);
    uint32_t current = le32(header + 48);
    for (int visited = 0; visited < kCfbMaxDirectorySectors; ++visited) {
        // The size check also stops on the other special markers, which are large values, and on
        // links beyond the loaded FAT, so fat[current] stays in range.
        if (current == kCfbEndOfChain || current >= fat.size())
            return false;
        if (!readAt(f.get(), static_cast<long long>(current) * 512 + 512, sector, sizeof sector))
            return false;
        for (int e = 0; e < 4; ++e) {
            const uint8_t* entry = sector + 128 * e;
            const uint16_t bytes = le16(entry + 64);
            // The length counts bytes of UTF-16 including the two-byte terminator. Unused entries
            // have 0, and a name field holds no more than 64.
            if (bytes < 4 || bytes > 64)
                continue;
            // Drops the terminator: Workbook is stored with length 18, which gives 18 / 2 - 1 = 8
            // characters.
            const size_t chars = bytes / 2 - 1;
            if (chars != nameLength)
                continue;
            bool same = true;
            for (size_t c = 0; c < chars && same; ++c)
                same = entry[2 * c] == static_cast<uint8_t>(name[c]);
            if (same)
                return true;
        }
        current = fat[current];
    }
    return false;
}

// Failures of the container walks (short reads, bad sizes, no memory) count as not found.
bool zip_has_entry(const char* path, const char* prefix)
{
    return guarded(false, [&] { return zipHasEntry(path, prefix); });
}

bool cfb_has_stream(const char* path, const char* name)
{
    return guarded(false, [&] { return cfbHasStream(path, name); });
}

// Reduces FFmpeg's comma-separated demuxer name to its first part, so "mov,mp4,m4a" becomes "mov".
// Stopping at 31 characters leaves the last zero as terminator; a null name gives an empty string.
void format_family(const char* name, char (&out)[32])
{
    std::memset(out, 0, sizeof out);
    if (!name)
        return;
    size_t i = 0;
    while (name[i] && name[i] != ',' && i < sizeof out - 1) {
        out[i] = name[i];
        ++i;
    }
}

// Searches for the webm document type near the start of the file. It is needed because FFmpeg uses
// one demuxer, with one name, for both Matroska and WebM.
bool contains(const uint8_t* buf, size_t n)
{
    // Written as i + 4 <= n because n - 4 would wrap around for buffers shorter than four bytes.
    for (size_t i = 0; i + 4 <= n; ++i)
        if (std::memcmp(buf + i, "webm", 4) == 0)
            return true;
    return false;
}

bool isQuickTime(const uint8_t* buf, size_t n)
{
    // The two bytes after ftyp spell qt, the start of the QuickTime brand.
    return n >= 12 && hasAt(buf, n, 4, "ftyp", 4) && buf[8] == 0x71 && buf[9] == 0x74;
}

bool isThreeGp(const uint8_t* buf, size_t n)
{
    // Tests only for a brand starting with 3g. The caller has already established the mov family,
    // so ftyp is not checked again.
    return n >= 12 && buf[8] == 0x33 && buf[9] == 0x67;
}

// Turns a family from format_family into the container code. The buffer separates formats that
// share a demuxer; -1 means there is no code for the family.
int map_video_container(const char* family, const uint8_t* buf, size_t n)
{
    const std::string f = family;
    if (f == "matroska")
        return contains(buf, n) ? 3 : 2;
    if (f == "mov")
        return isQuickTime(buf, n) ? 1 : isThreeGp(buf, n) ? 6 : 0;
    if (f == "avi")
        return 5;
    if (f == "mpegts")
        return 4;
    if (f == "asf")
        return 7;
    if (f == "ogg")
        return 8;
    return -1;
}

// The audio counterpart has its own numbering: Matroska without the webm mark is 9 here but 2 for
// video, so the two results must not be mixed.
int map_audio_container(const char* family, const uint8_t* buf, size_t n)
{
    const std::string f = family;
    if (f == "matroska")
        return contains(buf, n) ? 8 : 9;
    if (f == "mov")
        return isQuickTime(buf, n) ? 12 : isThreeGp(buf, n) ? 11 : 1;
    if (f == "asf")
        return 7;
    if (f == "ogg")
        return 3;
    if (f == "mp3")
        return 0;
    if (f == "wav")
        return 2;
    if (f == "flac")
        return 4;
    if (f == "aiff")
        return 5;
    if (f == "caf")
        return 6;
    if (f == "amr" || f == "amrnb" || f == "amrwb")
        return 10;
    return -1;
}

int videoCodecCode(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_H264: return 0;
    case AV_CODEC_ID_HEVC: return 1;
    case AV_CODEC_ID_VP9: return 2;
    case AV_CODEC_ID_AV1: return 3;
    case AV_CODEC_ID_MPEG4: return 4;
    case AV_CODEC_ID_VP8: return 5;
    case AV_CODEC_ID_MPEG2VIDEO: return 6;
    default: return 7;
    }
}

// Names codecs that can be either a picture or a video. probe combines this with the frame count,
// since MJPEG, for one, is used for both.
bool isStillImageCodec(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_MJPEG: case AV_CODEC_ID_PNG: case AV_CODEC_ID_BMP:
    case AV_CODEC_ID_TARGA: case AV_CODEC_ID_TIFF: case AV_CODEC_ID_GIF:
    case AV_CODEC_ID_WEBP:
        return true;
    default:
        return false;
    }
}

int audioCodecCode(AVCodecID id)
{
    // PCM and ADPCM each cover many codec ids, so they are recognised by name prefix: pcm_s16le
    // gives 3 and adpcm_ms gives 13. An id without a descriptor falls through to the switch.
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    if (d && d->name) {
        if (std::strncmp(d->name, "pcm_", 4) == 0)
            return 3;
        if (std::strncmp(d->name, "adpcm_", 6) == 0)
            return 13;
    }
    switch (id) {
    case AV_CODEC_ID_AAC: case AV_CODEC_ID_AAC_LATM: return 1;
    case AV_CODEC_ID_MP3: return 2;
    case AV_CODEC_ID_FLAC: return 4;
    case AV_CODEC_ID_OPUS: return 5;
    case AV_CODEC_ID_VORBIS: return 6;
    case AV_CODEC_ID_ALAC: return 7;
    case AV_CODEC_ID_AC3: return 8;
    case AV_CODEC_ID_EAC3: return 9;
    case AV_CODEC_ID_WMAV2: return 10;
    case AV_CODEC_ID_AMR_NB: return 11;
    case AV_CODEC_ID_AMR_WB: return 12;
    default: return 14;
    }
}

void markImage(FileFormatInfo* info, int container, const char* name)
{
    // The type set here stops probe from reclassifying the picture, and the container code later
    // selects the branch in headerSize.
    info->fileType = VM_FILE_IMAGE;
    info->imageContainer = container;
    set_field(info->documentFormat, name);
}

// Steps through the signatures. Returns true when detection is settled (no probe).
bool sniff(const char* path, const uint8_t* buf, size_t n, FileFormatInfo* info, bool& image)
{
    if (n >= 8) {
        // The pattern takes 8 bytes, such as %PDF-1.7, so the last start is 8 before the end: n =
        // 8 gives one try at 0. Searching on from 0 allows for bytes ahead of the header.
        const size_t last = std::min(n, kPdfSearchBytes) - 8;
        for (size_t i = 0; i <= last; ++i) {
            if (std::memcmp(buf + i, "%PDF-", 5) == 0 && buf[i + 5] >= '0' && buf[i + 5] <= '9'
                && buf[i + 6] == '.' && buf[i + 7] >= '0' && buf[i + 7] <= '9') {
                info->fileType = VM_FILE_DOCUMENT;
                set_field(info->documentFormat, "pdf");
                return true;
            }
        }
    }
    // Content starting like markup or JSON ends detection with the type and name as they were.
    // Reading buf[0] relies on detect having turned away empty files.
    if (buf[0] == '<' || buf[0] == '[' || buf[0] == '{')
        return true;
    // Two or three bytes can only match the short signatures; the checks further down read buf[2]
    // or more without testing n.
    if (n < 4) {
        if (n >= 2 && buf[0] == 0x1F && buf[1] == 0x8B) {
            set_field(info->documentFormat, "gz");
            return true;
        }
        if (n == 3 && buf[0] == 0xFF && buf[1] == 0xD8 && buf[2] == 0xFF) {
            markImage(info, 0, "jpg");
            image = true;
        }
        return false;
    }
    if (hasAt(buf, n, 0, "\xD0\xCF\x11\xE0", 4)) {
        static const struct { const char* stream; const char* name; } kOffice[] = {
            {"PowerPoint Document", "ppt"}, {"Workbook", "xls"}, {"Book", "xls"},
            {"WordDocument", "doc"}};
        // Each name is a new walk of the file. If none is found, false passes the file on to
        // probe.
        for (const auto& o : kOffice) {
            if (cfb_has_stream(path, o.stream)) {
                info->fileType = VM_FILE_DOCUMENT;
                set_field(info->documentFormat, o.name);
                return true;
            }
        }
        return false;
    }
    if (hasAt(buf, n, 0, "PK\x03\x04", 4)) {
        // Set ahead of the lookups so that each match can return directly; it is put back below
        // when the archive is neither OOXML nor OpenDocument.
        info->fileType = VM_FILE_DOCUMENT;
        static const struct { const char* prefix; const char* name; } kOoxml[] = {
            {"word/", "docx"}, {"xl/", "xlsx"}, {"ppt/", "pptx"}};
        for (const auto& o : kOoxml) {
            if (zip_has_entry(path, o.prefix)) {
                set_field(info->documentFormat, o.name);
                return true;
            }
        }
        static const struct { const char* mime; const char* name; } kOdf[] = {
            {"application/vnd.oasis.opendocument.text", "odt"},
            {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
            {"application/vnd.oasis.opendocument.presentation", "odp"}};
        for (const auto& o : kOdf) {
            if (zip_mimetype_is(buf, n, o.mime)) {
                set_field(info->documentFormat, o.name);
                return true;
            }
        }
        info->fileType = VM_FILE_OTHER;
        set_field(info->documentFormat, "zip");
        return true;
    }
    // The two signatures differ from the seventh byte on, and both contain a zero byte, so they
    // are compared by explicit length and not as strings.
    if ((n >= 7 && std::memcmp(buf, "Rar!\x1A\x07\x00", 7) == 0)
        || (n >= 8 && std::memcmp(buf, "Rar!\x1A\x07\x01\x00", 8) == 0)) {
        set_field(info->documentFormat, "rar");
        return true;
    }
    if (hasAt(buf, n, 0, "7z\xBC\xAF", 4)) {
        set_field(info->documentFormat, "7z");
        return true;
    }
    if (buf[0] == 0x1F && buf[1] == 0x8B) {
        set_field(info->documentFormat, "gz");
        return true;
    }
    // Assumes an image until the chain below runs out of signatures. Images return false as well,
    // because probe still has to find their size.
    image = true;
    if (hasAt(buf, n, 0, "\x89PNG\r\n\x1A\n", 8))
        markImage(info, 1, "png");
    else if (buf[0] == 0xFF && buf[1] == 0xD8 && buf[2] == 0xFF)
        markImage(info, 0, "jpg");
    else if (hasAt(buf, n, 0, "GIF87a", 6) || hasAt(buf, n, 0, "GIF89a", 6))
        markImage(info, 2, "gif");
    else if (bmp_header_is_valid(buf, n))
        markImage(info, 7, "bmp");
    else if (n < 12)
        image = false;
    else if (hasAt(buf, n, 0, "RIFF", 4) && hasAt(buf, n, 8, "WEBP", 4))
        markImage(info, 3, "webp");
    else if (hasAt(buf, n, 4, "ftyp", 4)
        && (hasAt(buf, n, 8, "mif1", 4) || hasAt(buf, n, 8, "msf1", 4)
            || hasAt(buf, n, 8, "heic", 4) || hasAt(buf, n, 8, "heix", 4)))
        markImage(info, 5, "heic");
    else if (hasAt(buf, n, 4, "ftyp", 4)
        && (hasAt(buf, n, 8, "avif", 4) || hasAt(buf, n, 8, "avis", 4)))
        markImage(info, 6, "avif");
    else
        image = false;
    return false;
}

void probe(const char* path, const uint8_t* buf, size_t n, FileFormatInfo* info)
{
    InputPtr input;
    // Returning early keeps what sniff found, so an image FFmpeg can't open still gets its size
    // from headerSize.
    if (openInput(path, input) < 0)
        return;
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return;
    bool hasVideo = false;
    bool hasAudio = false;
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVStream* s = input->streams[video];
        // Stored before the tests below, so that a still picture gets its size although it doesn't
        // count as video.
        info->width = s->codecpar->width;
        info->height = s->codecpar->height;
        // Cover art in a music file appears as a video stream with this flag, and must not turn
        // the file into a video.
        if (!(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            const AVCodecID id = s->codecpar->codec_id;
            // A picture codec with exactly one frame is a still. A count of 0 means unknown and is
            // treated as video.
            if (!isStillImageCodec(id) || s->nb_frames != 1) {
                info->videoCodec = videoCodecCode(id);
                hasVideo = true;
            }
        }
    }
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        info->audioCodec = audioCodecCode(input->streams[audio]->codecpar->codec_id);
        hasAudio = true;
    }
    // FFmpeg counts in microseconds, so 12500000 becomes 12.5 seconds. An unknown duration is
    // negative and leaves 0.
    if (input->duration > 0)
        info->duration = static_cast<double>(input->duration) / 1000000.0;
    if (input->bit_rate > 0) {
        info->bitrate = static_cast<int32_t>(input->bit_rate);
    } else if (info->duration > 0 && input->pb) {
        // Without a stated rate the average is used: 1000000 bytes over 10 seconds give 800000
        // bits per second.
        const int64_t size = avio_size(input->pb);
        if (size > 0)
            info->bitrate = static_cast<int32_t>(static_cast<double>(size) * 8.0 / info->duration);
    }
    // Codecs and times are kept, but a file sniff has already typed keeps its type and name.
    if (!(hasVideo || hasAudio) || info->fileType != VM_FILE_OTHER)
        return;
    info->fileType = hasVideo ? VM_FILE_VIDEO : VM_FILE_AUDIO;
    char family[32];
    format_family(input->iformat->name, family);
    const std::string f = family;
    const char* name = family;
    if (f == "mov")
        name = isQuickTime(buf, n) ? "mov" : hasVideo ? "mp4" : "m4a";
    else if (f == "matroska")
        name = contains(buf, n) ? "webm" : "mkv";
    else if (f == "ogg")
        name = hasVideo ? "ogv" : "ogg";
    else if (f == "asf")
        name = hasVideo ? "wmv" : "wma";
    else if (f == "mpegts" || f == "mpeg")
        name = "mpg";
    set_field(info->documentFormat, name);
    if (hasVideo)
        info->videoContainer = map_video_container(family, buf, n);
    else
        info->audioContainer = map_audio_container(family, buf, n);
}

void jpegSize(const uint8_t* buf, size_t n, int& w, int& h)
{
    if (n < 12)
        return;
    // Starts behind the two-byte start marker and goes from segment to segment until a frame
    // header gives the size.
    size_t off = 2;
    while (off + 9 < n) {
        if (buf[off] != 0xFF)
            return;
        const uint8_t marker = buf[off + 1];
        // These markers stand alone, without a length field, so only their two bytes are skipped.
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            off += 2;
            continue;
        }
        // After the end or start-of-scan marker no further segment headers can be read this way.
        if (marker == 0xD9 || marker == 0xDA)
            return;
        const uint16_t length = be16(buf + off + 2);
        if (length < 2)
            return;
        // C0 to CF are frame headers except C4, C8 and CC, which hold other data. Height is stored
        // before width.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC) {
            h = be16(buf + off + 5);
            w = be16(buf + off + 7);
            return;
        }
        // The length includes its own two bytes but not the marker: a segment at 2 with length 16
        // is followed by one at 20.
        off += static_cast<size_t>(length) + 2;
    }
}

void headerSize(const uint8_t* buf, size_t n, FileFormatInfo* info)
{
    int w = 0;
    int h = 0;
    switch (info->imageContainer) {
    case 0:
        jpegSize(buf, n, w, h);
        break;
    case 1:
        if (n >= 24 && hasAt(buf, n, 12, "IHDR", 4)) {
            w = static_cast<int>(be32(buf + 16));
            h = static_cast<int>(be32(buf + 20));
        }
        break;
    case 2:
        if (n >= 10) {
            w = le16(buf + 6);
            h = le16(buf + 8);
        }
        break;
    case 3:
        if (n < 30)
            break;
        if (hasAt(buf, n, 12, "VP8 ", 4)) {
            // The low 14 bits are the size; the upper two hold a scaling hint.
            w = le16(buf + 26) & 0x3FFF;
            h = le16(buf + 28) & 0x3FFF;
        } else if (hasAt(buf, n, 12, "VP8L", 4)) {
            // Both sizes are stored minus one in 14 bits each, so 100 by 50 is packed as 99 | (49
            // << 14).
            const uint32_t v = le32(buf + 21);
            w = static_cast<int>((v & 0x3FFF) + 1);
            h = static_cast<int>(((v >> 14) & 0x3FFF) + 1);
        } else if (hasAt(buf, n, 12, "VP8X", 4)) {
            w = static_cast<int>(le24(buf + 24) + 1);
            h = static_cast<int>(le24(buf + 27) + 1);
        }
        break;
    case 7:
        if (n < 26)
            break;
        // The 12-byte header has 16-bit sizes; the larger ones use 32 bits.
        if (le32(buf + 14) == 12) {
            w = le16(buf + 18);
            h = le16(buf + 20);
        } else {
            w = static_cast<int32_t>(le32(buf + 18));
            const int32_t raw = static_cast<int32_t>(le32(buf + 22));
            // A negative height marks rows stored top-down. INT32_MIN has no positive counterpart,
            // so it becomes 0 and is dropped below.
            h = raw == INT32_MIN ? 0 : std::abs(raw);
        }
        break;
    default:
        break;
    }
    // Width and height are stored only as a pair; this also drops PNG values that turned negative
    // in the cast to int.
    if (w > 0 && h > 0) {
        info->width = w;
        info->height = h;
    }
}

int32_t detect(const char* path, FileFormatInfo* info)
{
    if (!info)
        return VM_ERROR;
    // Reset before path is checked, so the caller never sees old values, even on an error. The
    // codes are then set to -1 because 0 is a real code.
    std::memset(info, 0, sizeof *info);
    info->imageContainer = info->videoContainer = info->videoCodec = info->audioContainer = -1;
    if (!path)
        return VM_ERROR;
    uint8_t buf[kSniffBytes];
    size_t n = 0;
    {
        FilePtr f(std::fopen(path, "rb"));
        if (!f)
            return VM_DETECT_CANNOT_OPEN;
        // Short files fill only part of buf and the rest stays uninitialised, so all later reads
        // must respect n.
        n = std::fread(buf, 1, sizeof buf, f.get());
    }
    if (n == 0)
        return VM_DETECT_NOTHING_READ;
    bool image = false;
    if (sniff(path, buf, n, info, image))
        return VM_OK;
    probe(path, buf, n, info);
    // FFmpeg's size wins; the header is read only when either dimension is missing.
    if (image && !(info->width > 0 && info->height > 0))
        headerSize(buf, n, info);
    return VM_OK;
}

} // namespace
} // namespace varnel_media

extern "C" int32_t file_detect_format(const char* path, FileFormatInfo* info)
{
    return varnel_media::guardedCode([&] { return varnel_media::detect(path, info); });
}
