/*
 * Checks how MediaCalls turns the media library's raw codes and records into the program's own
 * types, and how a library or symbol that can't be loaded shows up to the caller. The fixture's
 * tests script answers into a fake library, make a call, then compare the value handed back or the
 * arguments the fake logged. A script has to be set before the call it answers. The loading tests
 * build their own bindings instead, because they need a path with no library, a library lacking a
 * symbol, or no bindings.
 */
#include "services/files/bindings/MediaCalls.h"
#include "services/files/bindings/VarnelMediaBindings.h"
#include "tests/services/files/FilesFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace pellum::test {
namespace {

using files::AudioCodec;
using files::FileType;
using files::FormatDetection;
using files::ImageContainer;
using std::chrono::microseconds;

// One row of the reading table. `fill` edits the fake's empty record and `expect` edits a default
// FormatDetection, so a row names just the fields it is about and the rest must come out at their
// defaults.
struct ReadingCase
{
    // Doubles as the file name the script is keyed by, so it must differ between rows and hold no
    // slash.
    const char* name;
    // The library's return value. The first row pairs -3 with a filled-in image record and still
    // expects the default detection, so a failing code must make the record count for nothing.
    int code;
    std::function<void(FileFormatInfo&)> fill;
    std::function<void(FormatDetection&)> expect;
};

class BindingsTest : public ::testing::Test
{
protected:
    FakeMedia m_media;
    // Built from m_media, which therefore has to stay declared above it: members are initialised
    // in declaration order.
    files::MediaCalls m_calls = m_media.calls();
    QTemporaryDir m_dir;
};

// Unknown numbers are treated in two ways: container 8 or -1 reads as none, while audio codec 15
// or -1 reads as `other`. Sizes are dropped for audio, and bit rate and duration for an image. The
// 32-byte name has no terminator inside its field, so reading it must stop at the field's length.
TEST_F(BindingsTest, ReadsTheRecordByTheRules)
{
    const std::vector<ReadingCase> cases{
        {"a code other than 0 gives the default", -3,
         [](FileFormatInfo& i) { i.fileType = VM_FILE_IMAGE; i.imageContainer = 1; i.width = 10; }, [](FormatDetection&) {}},
        {"an image", 0,
         [](FileFormatInfo& i) { i.fileType = VM_FILE_IMAGE; i.imageContainer = 1; i.width = 640; i.height = 480; i.bitrate = 9; i.duration = 2; },
         [](FormatDetection& d) { d.fileType = FileType::image; d.imageContainer = ImageContainer::png; d.width = 640; d.height = 480; }},
        {"image container 8 is none", 0, [](FileFormatInfo& i) { i.fileType = VM_FILE_IMAGE; i.imageContainer = 8; },
         [](FormatDetection& d) { d.fileType = FileType::image; }},
        {"image container -1 is none", 0, [](FileFormatInfo& i) { i.fileType = VM_FILE_IMAGE; i.imageContainer = -1; },
         [](FormatDetection& d) { d.fileType = FileType::image; }},
        {"audio codec 15 is other", 0, [](FileFormatInfo& i) { i.fileType = VM_FILE_AUDIO; i.audioContainer = 3; i.audioCodec = 15; },
         [](FormatDetection& d) { d.fileType = FileType::audio; d.audioContainer = files::AudioContainer::ogg; d.audioCodec = AudioCodec::other; }},
        {"audio codec -1 is other", 0, [](FileFormatInfo& i) { i.audioCodec = -1; },
         [](FormatDetection& d) { d.audioCodec = AudioCodec::other; }},
        {"width 0 and negative height are none", 0, [](FileFormatInfo& i) { i.fileType = VM_FILE_VIDEO; i.videoContainer = 0; i.videoCodec = 0; i.width = 0; i.height = -4; },
         [](FormatDetection& d) { d.fileType = FileType::video; d.videoContainer = files::VideoContainer::mp4; d.videoCodec = files::VideoCodec::h264; }},
        {"audio keeps no size; bit rate and 1.5 s kept", 0,
         [](FileFormatInfo& i) { i.fileType = VM_FILE_AUDIO; i.audioContainer = 0; i.audioCodec = 2; i.width = 5; i.height = 5; i.bitrate = 128000; i.duration = 1.5; },
         [](FormatDetection& d) { d.fileType = FileType::audio; d.audioContainer = files::AudioContainer::mp3; d.audioCodec = AudioCodec::mp3; d.bitrate = 128000; d.duration = microseconds(1'500'000); }},
        {"NaN duration is none", 0, [](FileFormatInfo& i) { i.fileType = VM_FILE_AUDIO; i.duration = std::numeric_limits<double>::quiet_NaN(); },
         [](FormatDetection& d) { d.fileType = FileType::audio; }},
        {"negative duration is none", 0, [](FileFormatInfo& i) { i.fileType = VM_FILE_VIDEO; i.duration = -1; },
         [](FormatDetection& d) { d.fileType = FileType::video; }},
        {"video codec 8 and container 9 are none", 0, [](FileFormatInfo& i) { i.fileType = VM_FILE_VIDEO; i.videoCodec = 8; i.videoContainer = 9; },
         [](FormatDetection& d) { d.fileType = FileType::video; }},
        {"kind 7 is other, containers read whatever the kind", 0, [](FileFormatInfo& i) { i.fileType = 7; i.imageContainer = 2; },
         [](FormatDetection& d) { d.imageContainer = ImageContainer::gif; }},
        {"a document name", 0, [](FileFormatInfo& i) { i.fileType = VM_FILE_DOCUMENT; std::strcpy(i.documentFormat, "docx"); },
         [](FormatDetection& d) { d.fileType = FileType::document; d.documentFormat = QStringLiteral("docx"); }},
        {"a name filling all 32 bytes", 0, [](FileFormatInfo& i) { i.fileType = VM_FILE_DOCUMENT; std::memset(i.documentFormat, 'x', 32); i.imageContainer = -1; },
         [](FormatDetection& d) { d.fileType = FileType::document; d.documentFormat = QString(32, QLatin1Char('x')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QString::fromLatin1(c.name));
        // Container 0 is a real value (mp4 for video, mp3 for audio), so the rows rely on the
        // empty record holding something else in the fields they leave alone.
        FileFormatInfo info = FakeMedia::emptyInfo();
        c.fill(info);
        m_media.scriptDetect(path, c.code, info);
        FormatDetection expected;
        c.expect(expected);
        // One equality over the whole detection also catches a field that was set but should have
        // stayed at its default.
        EXPECT_EQ(await(m_calls.detectFileFormat(path)), expected);
    }
}

// Some arguments are filled in by the wrappers: 128000 for audio, and 1500000, 0, 1280 and 720 for
// video. The expected log spells them out, so changing one in a wrapper must be matched here.
TEST_F(BindingsTest, WrappersPassTheirFixedArguments)
{
    EXPECT_EQ(await(m_calls.audioCompress(QStringLiteral("in.wav"), QStringLiteral("out.m4a"))), -1); // no input file
    m_media.scriptResult("video_compress", -22);
    EXPECT_EQ(await(m_calls.videoCompress(QStringLiteral("in.mov"), QStringLiteral("out.mp4"))), -22);
    m_media.scriptResult("image_thumb", 0);
    // Leaving out the last argument logs 512 in its place; the next call passes 300 and that goes
    // through unchanged.
    EXPECT_EQ(await(m_calls.imageThumb(QStringLiteral("v.mp4"), QStringLiteral("t.jpg"), 1000, 512)), 0);
    EXPECT_EQ(await(m_calls.imageThumb(QStringLiteral("v.mp4"), QStringLiteral("t.jpg"), 0, 512, 300)), 0);
    m_media.scriptResult("image_compress", 7);
    EXPECT_EQ(await(m_calls.imageCompress(QStringLiteral("a.png"), QStringLiteral("b.jpg"), 85, 2048, 2048)), 7);
    // A scripted result stays in force for later calls, so one script answers both the direct and
    // the asynchronous page count.
    m_media.scriptResult("pdf_get_page_count", 12);
    EXPECT_EQ(m_calls.pdfGetPageCount(QStringLiteral("d.pdf")), 12);
    EXPECT_EQ(await(m_calls.pdfPageCountAsync(QStringLiteral("d.pdf"))), 12);
    // The log is compared whole, so an extra, lost or reordered call fails too. The order is fixed
    // because each future is awaited before the next call is made.
    EXPECT_EQ(m_media.takeCalls(), (std::vector<std::string>{
                                       "audio_compress(in.wav,out.m4a,128000)",
                                       "video_compress(in.mov,out.mp4,1500000,0,1280,720)",
                                       "image_thumb(v.mp4,t.jpg,1000,512,512)",
                                       "image_thumb(v.mp4,t.jpg,0,512,300)",
                                       "image_compress(a.png,b.jpg,85,2048,2048)",
                                       "pdf_get_page_count(d.pdf,(null))",
                                       "pdf_get_page_count(d.pdf,(null))",
                                   }));
}

// Calls left unscripted, such as recorderStop and playerDuration, are expected to give 0.
TEST_F(BindingsTest, RecorderAndPlayerCallsHandBackTheLibrarysValues)
{
    m_media.scriptResult("recorder_start", -1);
    // For calls returning a double, the third argument is the value handed back; the 0 before it
    // is not what recorderAmplitude returns.
    m_media.scriptResult("recorder_amplitude", 0, -160.0);
    m_media.scriptResult("recorder_duration", 0, 2.25);
    m_media.scriptResult("player_open", 0);
    m_media.scriptResult("player_position", 0, 3.5);
    m_media.scriptResult("player_seek", -1);
    EXPECT_EQ(await(m_calls.recorderStart(QStringLiteral("/v/n.caf"))), -1);
    EXPECT_EQ(await(m_calls.recorderStop()), 0);
    EXPECT_DOUBLE_EQ(m_calls.recorderAmplitude(), -160.0);
    EXPECT_DOUBLE_EQ(m_calls.recorderDuration(), 2.25);
    EXPECT_EQ(await(m_calls.playerOpen(QStringLiteral("/v/n.ogg"))), 0);
    EXPECT_EQ(m_calls.playerPlay(), 0);
    EXPECT_EQ(m_calls.playerPause(), 0);
    // A negative position is passed on rather than clamped, as the logged "player_seek(-2)" shows,
    // and the library's -1 comes back as the answer.
    EXPECT_EQ(m_calls.playerSeek(-2.0), -1);
    EXPECT_DOUBLE_EQ(m_calls.playerPosition(), 3.5);
    EXPECT_DOUBLE_EQ(m_calls.playerDuration(), 0.0);
    EXPECT_EQ(await(m_calls.playerStop()), 0);
    const auto calls = m_media.takeCalls();
    EXPECT_EQ(calls.front(), "recorder_start(/v/n.caf)");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "player_seek(-2)"), calls.end());
}

TEST_F(BindingsTest, PlayerStateMapsOutOfRangeCodesToError)
{
    const std::vector<std::pair<int, files::PlayerState>> cases{
        {0, files::PlayerState::idle},      {1, files::PlayerState::playing}, {2, files::PlayerState::paused},
        {3, files::PlayerState::completed}, {4, files::PlayerState::error},   {5, files::PlayerState::error},
        {-1, files::PlayerState::error}};
    for (const auto& [code, state] : cases) {
        m_media.scriptResult("player_state", code);
        // The code is printed because three rows expect `error`, so the state alone would not tell
        // which one failed.
        EXPECT_EQ(m_calls.playerState(), state) << code;
    }
}

TEST(BindingsLoadingTest, AMissingLibraryFailsOnlyTheCallsThatNeedIt)
{
    QTemporaryDir dir;
    // The path lies in a new, empty folder, so no library can be there. Constructing the bindings
    // must still succeed, as the failure belongs to the calls.
    const files::MediaCalls media(std::make_shared<files::VarnelMediaBindings>(
        dir.filePath(QStringLiteral("absent/libvarnel_media.so")).toStdString()));
    EXPECT_EQ(await(media.detectFileFormat(QStringLiteral("/x.png"))), FormatDetection{});
    EXPECT_EQ(await(media.pdfPageCountAsync(QStringLiteral("/x.pdf"))), -1);
    Future<int> compress = media.imageCompress(QStringLiteral("/a"), QStringLiteral("/b"), 85, 10, 10);
    EXPECT_FALSE(compress.isReady()); // fails on its worker, not in the caller
    EXPECT_THROW(await(compress), RecoverableError);
    EXPECT_THROW(media.playerPlay(), RecoverableError);
    // The direct page count throws where the asynchronous one above turns the same failure into
    // -1.
    EXPECT_THROW(media.pdfGetPageCount(QStringLiteral("/x.pdf")), RecoverableError);
}

// The results match those for an absent library, except that the calls which throw give StateError
// instead of RecoverableError.
TEST(BindingsLoadingTest, CallsGivenNoBindingsFailAsAMissingLibraryDoes)
{
    const files::MediaCalls none;
    EXPECT_FALSE(none);
    EXPECT_EQ(await(none.detectFileFormat(QStringLiteral("/x.png"))), FormatDetection{});
    EXPECT_EQ(await(none.pdfPageCountAsync(QStringLiteral("/x.pdf"))), -1);
    Future<int> compress = none.imageCompress(QStringLiteral("/a"), QStringLiteral("/b"), 85, 10, 10);
    EXPECT_THROW(await(compress), StateError);
    EXPECT_THROW(none.playerPlay(), StateError);
    EXPECT_THROW(none.recorderDuration(), StateError);
}

// The partial library lacks the player state entry point. Failing to find it must not spoil the
// bindings for playerPlay and playerStop, which are looked up separately.
TEST(BindingsLoadingTest, AMissingSymbolFailsOnlyItsOwnWrapper)
{
    FakeMedia partial(FAKE_MEDIA_PARTIAL_PATH);
    const files::MediaCalls media = partial.calls();
    partial.scriptResult("player_play", 0);
    EXPECT_THROW(media.playerState(), RecoverableError);
    EXPECT_EQ(media.playerPlay(), 0);
    EXPECT_THROW(media.playerState(), RecoverableError); // asked again, still missing
    EXPECT_EQ(await(media.playerStop()), 0);
}

// A bare name would leave the choice of file to the loader's search path, and a relative one to
// the working directory. Both are refused in the constructor, before any call is made.
TEST(BindingsLoadingTest, OnlyAbsolutePathsAreOpened)
{
    EXPECT_THROW(files::VarnelMediaBindings("libvarnel_media.so"), ArgumentError);
    EXPECT_THROW(files::VarnelMediaBindings("varnel_media.framework/varnel_media"), ArgumentError);
    EXPECT_EQ(files::VarnelMediaBindings::defaultPath().front(), '/');
}

TEST(BindingsLoadingTest, SymbolsResolveOnceAcrossThreads)
{
    FakeMedia fake;
    auto bindings = std::make_shared<files::VarnelMediaBindings>(FAKE_MEDIA_PATH);
    const files::MediaCalls media(bindings);
    std::vector<Future<files::FormatDetection>> runs;
    // The 16 detections are started before the first is awaited, so their first look-ups of the
    // same symbol can overlap.
    for (int i = 0; i < 16; ++i)
        runs.push_back(media.detectFileFormat(QStringLiteral("/nothing/%1").arg(i)));
    for (auto& r : runs)
        EXPECT_EQ(await(r).fileType, FileType::other);
    EXPECT_EQ(bindings->address(files::VarnelMediaBindings::Symbol::file_detect_format),
              bindings->address(files::VarnelMediaBindings::Symbol::file_detect_format));
}

#ifdef REAL_MEDIA_PATH
TEST(RealMediaLibraryTest, OffersEveryEntryPointTheProgramCalls)
{
    auto real = std::make_shared<files::VarnelMediaBindings>(REAL_MEDIA_PATH);
    // Walks the enum by number, which needs the symbols to run from 0 to kSymbolCount - 1 without
    // gaps.
    for (std::size_t i = 0; i < files::VarnelMediaBindings::kSymbolCount; ++i) {
        const auto symbol = static_cast<files::VarnelMediaBindings::Symbol>(i);
        EXPECT_NE(real->address(symbol), nullptr) << files::VarnelMediaBindings::name(symbol);
    }
    const files::MediaCalls media(real);
    QTemporaryDir dir;
    EXPECT_EQ(await(media.detectFileFormat(dir.filePath(QStringLiteral("absent.png")))), FormatDetection{});
    // Just the sign is checked, since the exact code for an unreadable document is the library's
    // own.
    EXPECT_LT(await(media.pdfPageCountAsync(dir.filePath(QStringLiteral("absent.pdf")))), 0);
}
#endif

} // namespace
} // namespace pellum::test
