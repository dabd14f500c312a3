// file_detect_format against byte fixtures and media encoded in-process; media results are
// cross-checked with ffprobe's reading of the same file.

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "native/varnel_media/VarnelMediaAbi.h"

using namespace media_test;

namespace {

// Runs the detection on a record filled with 0x5A, so a field the call fails to write cannot pass
// as zero or as a default. The return code goes to result if the caller asks for it; the record is
// returned even after a failure.
FileFormatInfo detect(const std::string& path, int32_t* result = nullptr)
{
    FileFormatInfo info;
    std::memset(&info, 0x5A, sizeof info);
    const int32_t rc = file_detect_format(path.c_str(), &info);
    if (result)
        *result = rc;
    return info;
}

// Puts offset filler bytes before the signature and 64 newlines after it. An offset of 1016 with
// the 8 characters of "%PDF-1.7" fills bytes 1016 to 1023, ending exactly at 1,024; an offset of
// 1025 starts beyond that.
std::vector<uint8_t> withSignatureAt(size_t offset, const std::string& signature)
{
    std::vector<uint8_t> bytes(offset, 'x');
    bytes.insert(bytes.end(), signature.begin(), signature.end());
    bytes.resize(bytes.size() + 64, '\n');
    return bytes;
}

// Still images get a video codec or none depending on the frame count the demuxer reports.
constexpr int32_t kAnyCodec = -2;

// The defaults stand for "nothing detected", so a case names only what it expects: {4, "pdf"} also
// demands -1 for the containers and the video codec. The table fills the members by position, so
// their order must not change.
struct Expect
{
    int32_t fileType;
    const char* format;
    int32_t image = -1;
    int32_t videoContainer = -1;
    int32_t videoCodec = -1;
    int32_t audioContainer = -1;
    // Absence is 0 here, not -1 as in the members above.
    int32_t audioCodec = 0;
};

// One row of the table: make writes the fixture to the path it is given, and that path ends in
// name. The extension matters for media without an explicit format, because the muxer is then
// chosen from it.
struct Case
{
    const char* name;
    std::function<void(const std::string&)> make;
    Expect expect;
};

// Compares the classification fields only; size, duration and bit rate are left to the caller. The
// name is printed on failure, since many cases share these lines.
void checkRecord(const FileFormatInfo& info, const Expect& e, const std::string& name)
{
    EXPECT_EQ(info.fileType, e.fileType) << name;
    EXPECT_STREQ(info.documentFormat, e.format) << name;
    EXPECT_EQ(info.imageContainer, e.image) << name;
    EXPECT_EQ(info.videoContainer, e.videoContainer) << name;
    if (e.videoCodec != kAnyCodec) {
        EXPECT_EQ(info.videoCodec, e.videoCodec) << name;
    }
    EXPECT_EQ(info.audioContainer, e.audioContainer) << name;
    EXPECT_EQ(info.audioCodec, e.audioCodec) << name;
    // With the 0x5A filling, a zero here shows that the call wrote the field.
    EXPECT_EQ(info.reserved, 0) << name;
}

// Describes a clip of 25 frames at 160x96. An empty audioEncoder leaves out the audio track, and
// an empty format leaves the container to the file extension.
MediaSpec videoSpec(const std::string& videoEncoder, const std::string& audioEncoder,
    const std::string& format = "")
{
    MediaSpec spec;
    VideoSpec v;
    v.encoder = videoEncoder;
    v.width = 160;
    v.height = 96;
    v.frames = 25;
    spec.video = v;
    if (!audioEncoder.empty()) {
        AudioSpec a;
        a.encoder = audioEncoder;
        spec.audio = a;
    }
    spec.format = format;
    return spec;
}

// Describes two seconds of sound without a picture; the MP3 cases pass 44,100 Hz in place of the
// default.
MediaSpec audioSpec(const std::string& encoder, const std::string& format = "", int rate = 48000)
{
    MediaSpec spec;
    AudioSpec a;
    a.encoder = encoder;
    a.sampleRate = rate;
    a.seconds = 2.0;
    spec.audio = a;
    spec.format = format;
    return spec;
}

// Wraps a spec in a writer for the table. The lambda holds its own copy, so it does not depend on
// the lifetime of the caller's spec; the encoding runs only when the case is reached.
auto media(MediaSpec spec)
{
    return [spec](const std::string& path) { writeMedia(path, spec); };
}

auto bytes(std::vector<uint8_t> content)
{
    return [content](const std::string& path) { writeBytes(path, content); };
}

auto text(std::string content)
{
    return [content](const std::string& path) { writeText(path, content); };
}

// Shared by the stored and the deflated ODT cases, so that the two archives differ in nothing but
// the compression method of this entry.
const std::string kOdtMime = "application/vnd.oasis.opendocument.text";

} // namespace

TEST(FileDetect, ArgumentsAndUnreadableFiles)
{
    // Without a record to fill, the call must refuse before it looks at the path.
    EXPECT_EQ(file_detect_format("/nowhere", nullptr), VM_ERROR);

    FileFormatInfo info;
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(file_detect_format(nullptr, &info), VM_ERROR);
    // The record was filled with 0x5A, so the empty expectation holds only if the call clears it
    // before rejecting the path.
    checkRecord(info, {0, ""}, "null path clears the record");
    EXPECT_EQ(info.duration, 0.0);

    int32_t rc = 0;
    // outputDir creates the folder but not the file, so it is the file alone that cannot be
    // opened.
    detect(outputDir("detect") + "/missing.bin", &rc);
    EXPECT_EQ(rc, VM_DETECT_CANNOT_OPEN);

    const std::string empty = outputPath("detect", "empty.bin");
    // An empty file opens normally but yields no bytes, which has a result code of its own.
    writeBytes(empty, {});
    detect(empty, &rc);
    EXPECT_EQ(rc, VM_DETECT_NOTHING_READ);
}

TEST(FileDetect, SignaturesAndMedia)
{
    // An MP3 with cover art has a video stream, yet it must still be classed as audio with no
    // video codec.
    MediaSpec cover = audioSpec("libmp3lame", "mp3", 44100);
    VideoSpec picture;
    picture.encoder = "mjpeg";
    picture.pixelFormat = AV_PIX_FMT_YUVJ420P;
    picture.width = 60;
    picture.height = 40;
    // Makes writeMedia write a single frame and flag the stream as an attached picture.
    picture.attachedPic = true;
    cover.video = picture;

    MediaSpec mov = videoSpec("libx264", "aac", "mov");
    MediaSpec threeGp = videoSpec("libx264", "aac", "3gp");
    MediaSpec webmAudio = audioSpec("libopus", "webm");
    MediaSpec mkvAudio = audioSpec("libopus", "matroska");

    // Values follow the order of Expect: file type, format, image, video container, video codec,
    // audio container, audio codec. For clip.mkv, {2, "mkv", -1, 2, 2, -1, 5} means type 2, video
    // container 2, video codec 2 and audio codec 5. The audio container stays -1 for videos, even
    // with sound. An ODT whose mimetype entry has method 8 counts as a plain zip, and a compound
    // file without a known stream name has no format at all.
    const std::vector<Case> cases = {
        {"json.json", text("{\"a\": 1}"), {0, ""}},
        {"markup.svg", text("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), {0, ""}},
        {"array.json", text("[1, 2]"), {0, ""}},
        {"late.pdf", bytes(withSignatureAt(1016, "%PDF-1.7")), {4, "pdf"}},
        {"too-late.pdf", bytes(withSignatureAt(1025, "%PDF-1.7")), {0, ""}},
        {"content-types-first.docx",
            bytes(zipArchive({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w/>"}})),
            {4, "docx"}},
        {"book.xlsx", bytes(zipArchive({{"[Content_Types].xml", "<T/>"}, {"xl/workbook.xml", "<w/>"}})),
            {4, "xlsx"}},
        {"deck.pptx", bytes(zipArchive({{"ppt/presentation.xml", "<p/>"}})), {4, "pptx"}},
        {"plain.zip", bytes(zipArchive({{"notes.txt", "hello"}})), {0, "zip"}},
        {"stored.odt", bytes(zipArchive({{"mimetype", kOdtMime}, {"content.xml", "<c/>"}})),
            {4, "odt"}},
        {"deflated.odt", bytes(zipArchive({{"mimetype", kOdtMime, 8}, {"content.xml", "<c/>"}})),
            {0, "zip"}},
        {"sheet.ods",
            bytes(zipArchive({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}})),
            {4, "ods"}},
        {"book.xls", bytes(compoundFile({"SummaryInformation", "Workbook"})), {4, "xls"}},
        {"old.xls", bytes(compoundFile({"Book"})), {4, "xls"}},
        {"deck.ppt", bytes(compoundFile({"PowerPoint Document"})), {4, "ppt"}},
        {"letter.doc", bytes(compoundFile({"WordDocument", "1Table"})), {4, "doc"}},
        {"drawing.vsd", bytes(compoundFile({"VisioDocument"})), {0, ""}},
        {"archive.rar", bytes({'R', 'a', 'r', '!', 0x1A, 0x07, 0x00, 0x01}), {0, "rar"}},
        {"archive5.rar", bytes({'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00, 0x02}), {0, "rar"}},
        {"archive.7z", bytes({'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}), {0, "7z"}},
        {"archive.gz", bytes({0x1F, 0x8B, 0x08, 0x00, 0x00}), {0, "gz"}},
        {"tiny.gz", bytes({0x1F, 0x8B}), {0, "gz"}},
        {"three.jpg", bytes({0xFF, 0xD8, 0xFF}), {1, "jpg", 0, -1, kAnyCodec}},
        {"one.png", [](const std::string& p) { writeImage(p, "png", 1, 1, AV_PIX_FMT_RGB24); },
            {1, "png", 1, -1, kAnyCodec}},
        {"photo.jpg",
            [](const std::string& p) { writeImage(p, "mjpeg", 64, 48, AV_PIX_FMT_YUVJ420P); },
            {1, "jpg", 0, -1, kAnyCodec}},
        {"still.gif", [](const std::string& p) { writeImage(p, "gif", 30, 20, AV_PIX_FMT_RGB8); },
            {1, "gif", 2, -1, kAnyCodec}},
        {"still.bmp", [](const std::string& p) { writeImage(p, "bmp", 30, 20, AV_PIX_FMT_BGR24); },
            {1, "bmp", 7, -1, kAnyCodec}},
        {"still.webp",
            [](const std::string& p) { writeImage(p, "libwebp", 30, 20, AV_PIX_FMT_YUV420P); },
            {1, "webp", 3, -1, kAnyCodec}},
        {"clip.mp4", media(videoSpec("libx264", "aac")), {2, "mp4", -1, 0, 0, -1, 1}},
        {"clip.mov", media(mov), {2, "mov", -1, 1, 0, -1, 1}},
        {"clip.3gp", media(threeGp), {2, "mp4", -1, 6, 0, -1, 1}},
        {"clip.mkv", media(videoSpec("libvpx-vp9", "libopus")), {2, "mkv", -1, 2, 2, -1, 5}},
        {"clip.webm", media(videoSpec("libvpx", "libvorbis")), {2, "webm", -1, 3, 5, -1, 6}},
        {"clip.avi", media(videoSpec("mpeg4", "")), {2, "avi", -1, 5, 4, -1, 0}},
        {"clip.ts", media(videoSpec("libx264", "aac", "mpegts")), {2, "mpg", -1, 4, 0, -1, 1}},
        {"song.m4a", media(audioSpec("aac", "ipod")), {3, "m4a", -1, -1, -1, 1, 1}},
        {"song.mp3", media(audioSpec("libmp3lame", "", 44100)), {3, "mp3", -1, -1, -1, 0, 2}},
        {"cover.mp3", media(cover), {3, "mp3", -1, -1, -1, 0, 2}},
        {"voice.ogg", media(audioSpec("libopus", "ogg")), {3, "ogg", -1, -1, -1, 3, 5}},
        {"voice.caf", media(audioSpec("libopus", "caf")), {3, "caf", -1, -1, -1, 6, 5}},
        {"tone.wav", media(audioSpec("pcm_s16le")), {3, "wav", -1, -1, -1, 2, 3}},
        {"tone.flac", media(audioSpec("flac")), {3, "flac", -1, -1, -1, 4, 4}},
        {"tone.webm", media(webmAudio), {3, "webm", -1, -1, -1, 8, 5}},
        {"tone.mka", media(mkvAudio), {3, "mkv", -1, -1, -1, 9, 5}},
    };

    for (const Case& c : cases) {
        const std::string path = outputPath("detect", c.name);
        c.make(path);
        int32_t rc = -100;
        const FileFormatInfo info = detect(path, &rc);
        EXPECT_EQ(rc, VM_OK) << c.name;
        checkRecord(info, c.expect, c.name);

        // Documents, archives and unknown data have no streams to compare, so their check ends
        // with the record.
        if (c.expect.fileType != VM_FILE_IMAGE && c.expect.fileType != VM_FILE_VIDEO
            && c.expect.fileType != VM_FILE_AUDIO)
            continue;
        // The program reads width and height of images and videos, bit rate and duration
        // of audio and video: they agree with ffprobe's reading.
        const nlohmann::json probed = probe(path);
        // probe returns null when ffprobe fails. ASSERT leaves the whole test at that point, so
        // later cases do not run.
        ASSERT_TRUE(probed.is_object()) << c.name;
        // cover.mp3 is the one audio case with a picture: the record must carry the 60x40 of its
        // cover.
        if (c.expect.fileType != VM_FILE_AUDIO || std::string(c.name) == "cover.mp3") {
            const nlohmann::json v = stream(probed, "video");
            ASSERT_TRUE(v.is_object()) << c.name;
            EXPECT_EQ(info.width, v["width"].get<int>()) << c.name;
            EXPECT_EQ(info.height, v["height"].get<int>()) << c.name;
        }
        if (c.expect.fileType != VM_FILE_IMAGE) {
            const double duration = std::stod(probed["format"]["duration"].get<std::string>());
            // The tolerance leaves room for a duration rounded to whole milliseconds.
            EXPECT_NEAR(info.duration, duration, 0.0015) << c.name;
            // Only the sign is checked here, as the rate may be an estimate; the last test
            // compares a value.
            EXPECT_GT(info.bitrate, 0) << c.name;
        }
    }
}

TEST(FileDetect, ImageSizesComeFromTheHeaderWhenTheProbeHasNone)
{
    // FFmpeg cannot open these truncated files; their headers still give the size.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
        'I', 'H', 'D', 'R', 0, 0, 0x01, 0x2C, 0, 0, 0x00, 0xC8};
    // GIF stores its size in little-endian order: 40 01 is 320 and F0 00 is 240. The PNG above is
    // big-endian: 01 2C is 300 and C8 is 200.
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 0xF0, 0x00};
    // 26 bytes end right after the height, which occupies bytes 22 to 25.
    std::vector<uint8_t> bmp(26, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[14] = 40;
    bmp[18] = 0x20; // width 32
    // A negative height marks rows stored from the top down; the expected size is its magnitude,
    // 24.
    const int32_t height = -24;
    std::memcpy(bmp.data() + 22, &height, 4);
    // The size is not in the first segment: FF E0 has length 4, counting its own two length bytes,
    // and must be stepped over to reach FF C0. There the height comes before the width: 01 E0 is
    // 480 and 02 80 is 640.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0,
        0x00, 0x11, 0x08, 0x01, 0xE0, 0x02, 0x80, 0x03, 0x00, 0x00, 0x00, 0x00};
    // VP8X stores each canvas dimension less one in three bytes, at 24 and 27, so 30 bytes just
    // hold both.
    std::vector<uint8_t> webp(30, 0);
    std::memcpy(webp.data(), "RIFF", 4);
    std::memcpy(webp.data() + 8, "WEBPVP8X", 8);
    webp[24] = 99; // width 100
    webp[27] = 49; // height 50

    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int width;
        int height;
    } cases[] = {
        {"header.png", png, 300, 200},
        {"header.gif", gif, 320, 240},
        {"header.bmp", bmp, 32, 24},
        {"header.jpg", jpeg, 640, 480},
        {"header.webp", webp, 100, 50},
    };
    for (const auto& c : cases) {
        const std::string path = outputPath("detect", c.name);
        writeBytes(path, c.bytes);
        int32_t rc = -100;
        const FileFormatInfo info = detect(path, &rc);
        EXPECT_EQ(rc, VM_OK) << c.name;
        EXPECT_EQ(info.fileType, VM_FILE_IMAGE) << c.name;
        EXPECT_EQ(info.width, c.width) << c.name;
        EXPECT_EQ(info.height, c.height) << c.name;
    }
}

TEST(FileDetect, BitRateFromSizeAndDurationWhenTheContainerHasNone)
{
    const std::string path = outputPath("detect", "vbr.ogg");
    writeMedia(path, audioSpec("libopus", "ogg"));
    const FileFormatInfo info = detect(path);
    // Bytes times eight over seconds: 16,000 bytes lasting 2 s would give 64,000 bit/s. The 1%
    // margin covers rounding and the container's own overhead being counted or not.
    const double expected = static_cast<double>(fileSize(path)) * 8.0 / info.duration;
    EXPECT_NEAR(info.bitrate, expected, expected * 0.01);
}
