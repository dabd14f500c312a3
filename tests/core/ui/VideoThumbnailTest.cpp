/*
 * Checks how a still picture is made from a video and where it is kept. A request is answered from
 * memory, then from a file on disk, and otherwise by the player or, for encrypted videos, by an
 * extractor that works on a local copy; the tests tell these routes apart by log lines and by
 * counters in the fakes. Real clips come from the ffmpeg tool, so the tests that need one fail
 * where it is missing. The fixture gives each test its own folder and memory cache, which keeps a
 * still of one test from answering the next.
 */
#include "core/ui/ChatMediaPaths.h"
#include "core/ui/MatrixVideoState.h"
#include "core/ui/MediaResolutionCache.h"
#include "core/ui/MpvFrameGrabber.h"
#include "core/ui/VideoThumbnailUtils.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <httplib.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <thread>

using pellum::ui::ChatMediaFile;
using pellum::ui::ChatMediaFiles;
using pellum::ui::MatrixVideoState;
using pellum::ui::MpvFrameGrabber;
using pellum::ui::ThumbnailMemoryCache;
using pellum::ui::VideoFrameExtractor;
using pellum::ui::VideoThumbnailRequest;
using pellum::ui::VideoThumbnailUtils;

namespace {

QString sha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

TEST(VideoThumbnailUtils, KeysAndFiles)
{
    // The two keys differ for the same source and width, so a still made by the player and an
    // extracted one cannot be mistaken for each other.
    EXPECT_EQ(VideoThumbnailUtils::generationKey("/v/clip.mp4", 512), sha256("/v/clip.mp4|1000|512|image/jpeg"));
    EXPECT_EQ(VideoThumbnailUtils::extractionKey("/v/clip.mp4", 300), sha256("/v/clip.mp4|1000|300|image/jpeg||ffmpeg"));
    // With a room the file is named after the event: the room loses its leading exclamation mark,
    // and the dollar sign, colon and dot in the event id become underscores. The key k plays no
    // part.
    EXPECT_EQ(VideoThumbnailUtils::thumbnailFile("/store", "$Ab:c.d", "!room1", "k"), "/store/chat/room1/_Ab_c_d_thumb.jpg");
    EXPECT_EQ(VideoThumbnailUtils::thumbnailFile("/store", "$Ab:c.d", "", "abc"), "/store/chat/thumbnails/abc.jpg");
    // A room id that is not a plain name cannot lead the file out of the chat folder.
    EXPECT_TRUE(VideoThumbnailUtils::thumbnailFile("/store", "$e", "!../../etc:x", "k").startsWith("/store/chat/"));
    EXPECT_FALSE(VideoThumbnailUtils::thumbnailFile("/store", "$e", "!../../etc:x", "k").contains(".."));
}

TEST(VideoThumbnailUtils, SeekPositionAndDurationLabel)
{
    // Up to one second the position is half the duration, while the 10 s clip is taken at 1 s. A 2
    // s clip gives 1 by either rule.
    EXPECT_DOUBLE_EQ(MpvFrameGrabber::seekPosition(0.6), 0.3);
    EXPECT_DOUBLE_EQ(MpvFrameGrabber::seekPosition(1), 0.5);
    EXPECT_DOUBLE_EQ(MpvFrameGrabber::seekPosition(10), 1);
    struct Case
    {
        double ms;
        const char* label;
    };
    // Whole hours are dropped: 3,725 s is 1 h 2 min 5 s and gives 02:05. Parts of a second are
    // cut, not rounded, so 999 ms is 00:00, while zero and negative values give an empty label.
    for (const Case c : {Case{3'725'000, "02:05"}, Case{75'000, "01:15"}, Case{999, "00:00"}, Case{0, ""}, Case{-5, ""}})
        EXPECT_EQ(MatrixVideoState::formatDuration(c.ms), c.label) << c.ms;
}

TEST(VideoThumbnailUtils, MemoryCacheDropsTheLeastRecentlyUsed)
{
    ThumbnailMemoryCache cache;
    for (int i = 0; i < 10; ++i)
        cache.put(QString::number(i), QByteArray::number(i));
    // take returns the bytes without removing them and marks the entry as just used, which saves 0
    // from being the next to go.
    ASSERT_TRUE(cache.take("0"));
    cache.put("1", "other");
    // A put for a key already held keeps the old bytes. After this take the order from the oldest
    // is 2, 3 to 9, 0, 1, so adding 10 drops 2.
    EXPECT_EQ(*cache.take("1"), "1");
    cache.put("10", "10");
    EXPECT_EQ(cache.size(), 10);
    EXPECT_FALSE(cache.contains("2"));
    EXPECT_TRUE(cache.contains("0"));
    EXPECT_TRUE(cache.contains("10"));
}

TEST(MpvFrameGrabber, FixedOptionsAndAllowedSources)
{
    // These options keep the player from reading the user's configuration, running scripts or
    // starting the ytdl hook, and from opening a window or a sound device.
    const auto options = MpvFrameGrabber::playerOptions();
    for (const auto& wanted : {std::pair("config", "no"), std::pair("load-scripts", "no"), std::pair("ytdl", "no"),
                               std::pair("ao", "null"), std::pair("aid", "no"), std::pair("vo", "null")})
        EXPECT_TRUE(options.contains(qMakePair(QByteArray(wanted.first), QByteArray(wanted.second)))) << wanted.first;
    QTemporaryDir dir;
    const QString file = dir.filePath("v.mp4");
    QFile(file).open(QIODevice::WriteOnly);
    struct Case
    {
        QString source;
        bool allowed;
    };
    // An existing file given by its full path passes, and so do http and https addresses that name
    // a host. Other schemes are refused even where the player could open them, and so is text that
    // looks like a command-line option.
    const Case cases[] = {{file, true},
                          {"https://matrix.example/_matrix/client/v1/media/download/a/b", true},
                          {"http://127.0.0.1:8008/media", true},
                          {dir.filePath("missing.mp4"), false},
                          {"relative/v.mp4", false},
                          {"file:///etc/passwd", false},
                          {"av://lavfi:testsrc", false},
                          {"ytdl://watch", false},
                          {"https://", false},
                          {"--script=x.lua", false}};
    for (const Case& c : cases)
        EXPECT_EQ(MpvFrameGrabber::isAllowedSource(c.source), c.allowed) << c.source.toStdString();
}

//! Short videos made with the ffmpeg command-line tool, and a clean set of caches.
class VideoStills : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { pellum::test::settle(); }

    //! Where the fixture's stills are kept.
    QString store() const { return m_dir.filePath("store"); }

    QString makeVideo(const QString& name, double seconds)
    {
        const QString path = m_dir.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", QString("testsrc=size=320x240:rate=25:duration=%1").arg(seconds),
                                "-f", "lavfi", "-i", QString("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "libx264",
                                "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
        // Failure is reported as an empty path because gtest's ASSERT macros work only in
        // functions returning void; the callers assert on the path.
        if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
            return {};
        return path;
    }

    VideoThumbnailRequest request(const QString& source, int maxWidth, const QString& room = {}, const QString& event = "$ev") const
    {
        // Filled by position, so the values must follow the field order of VideoThumbnailRequest.
        // The file starts unencrypted and without a size; a test that needs these sets them on the
        // returned request.
        return {event, {}, maxWidth, room, ChatMediaFile{"mxc://example.org/video", "clip.mp4", std::nullopt, false}, source, {}, {}, store(),
                m_memory};
    }

    QTemporaryDir m_dir;
    //! The fixture's own stills in memory, empty at the start of each test.
    std::shared_ptr<ThumbnailMemoryCache> m_memory = std::make_shared<ThumbnailMemoryCache>();
};

TEST_F(VideoStills, StillAndDurationFromARealVideo)
{
    const QString clip = makeVideo("two.mp4", 2);
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make the test video";
    pellum::test::LogCapture log;
    const auto bytes = pellum::test::await(VideoThumbnailUtils::generate(request(clip, 160)), std::chrono::seconds(30));
    ASSERT_TRUE(bytes);
    const QImage still = QImage::fromData(*bytes, "JPEG");
    EXPECT_EQ(still.size(), QSize(160, 120));
    EXPECT_TRUE(log.contains("VIDEO_THUMBNAIL: Duration received: 2"));
    EXPECT_TRUE(log.contains("VIDEO_THUMBNAIL: Seeked to 1"));
    EXPECT_TRUE(log.contains("VIDEO_THUMBNAIL: Resources cleaned up"));
    // No room is given, so the file is named by the generation key and not by the event.
    const QString file = VideoThumbnailUtils::thumbnailFile(store(), "$ev", "", VideoThumbnailUtils::generationKey(clip, 160));
    EXPECT_TRUE(QFile::exists(file));

    // Asked again: from memory, with no player.
    log.clear();
    EXPECT_EQ(pellum::test::await(VideoThumbnailUtils::generate(request(clip, 160))), bytes);
    EXPECT_TRUE(log.contains("VideoThumbnail: Memory cache hit for " + clip));
    EXPECT_EQ(log.lines().filter("Starting generation").size(), 0);

    // A clip shorter than a second is caught in its middle.
    const QString shortClip = makeVideo("short.mp4", 0.6);
    ASSERT_FALSE(shortClip.isEmpty());
    log.clear();
    EXPECT_TRUE(pellum::test::await(VideoThumbnailUtils::generate(request(shortClip, 200)), std::chrono::seconds(30)));
    EXPECT_TRUE(log.contains("VIDEO_THUMBNAIL: Seeked to 0.3"));
}

TEST_F(VideoStills, TwoViewsAtOnceMakeOneStill)
{
    const QString clip = makeVideo("two.mp4", 2);
    ASSERT_FALSE(clip.isEmpty());
    pellum::test::LogCapture log;
    auto first = VideoThumbnailUtils::generate(request(clip, 120, "!room1"));
    // Started before the first is awaited. The second request must not start a player of its own;
    // it is answered from the file the first one writes, which is why exactly one file cache hit
    // is logged.
    auto second = VideoThumbnailUtils::generate(request(clip, 120, "!room1"));
    const auto a = pellum::test::await(first, std::chrono::seconds(30));
    const auto b = pellum::test::await(second, std::chrono::seconds(30));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(log.lines().filter("VIDEO_THUMBNAIL: Starting generation for").size(), 1);
    EXPECT_EQ(log.count("VideoThumbnail: File cache hit for " + clip), 1);
    EXPECT_TRUE(QFile::exists(m_dir.filePath("store/chat/room1/_ev_thumb.jpg")));
}

TEST_F(VideoStills, TheEleventhStillPushesTheOldestOutOfMemory)
{
    // Stills already on disk, so no player is needed.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    for (int i = 0; i < 11; ++i) {
        const QString event = QString("$e%1").arg(i);
        // The key can stay empty because a room is given and the event names the file.
        const QString file = VideoThumbnailUtils::thumbnailFile(store(), event, "!room1", {});
        QDir().mkpath(QFileInfo(file).path());
        ASSERT_TRUE(picture.save(file, "JPEG"));
        ASSERT_TRUE(pellum::test::await(VideoThumbnailUtils::generate(request(QString("https://hs.example/v%1").arg(i), 100, "!room1", event))));
    }
    // The cache holds ten stills, so the eleventh pushes out v0. Its file stays on disk, and the
    // last request finds it there without a player.
    EXPECT_EQ(m_memory->size(), 10);
    EXPECT_FALSE(m_memory->contains(VideoThumbnailUtils::generationKey("https://hs.example/v0", 100)));
    pellum::test::LogCapture log;
    EXPECT_TRUE(pellum::test::await(VideoThumbnailUtils::generate(request("https://hs.example/v0", 100, "!room1", "$e0"))));
    EXPECT_TRUE(log.contains("VideoThumbnail: File cache hit for https://hs.example/v0"));
}

TEST_F(VideoStills, NoDurationMeansNoStill)
{
    const QString text = m_dir.filePath("notes.mp4");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video at all");
    file.close();
    pellum::test::LogCapture log;
    const MpvFrameGrabber::Result result = MpvFrameGrabber::grab(text, {}, 100, std::chrono::milliseconds(3000));
    EXPECT_TRUE(result.jpeg.isEmpty());
    EXPECT_EQ(result.duration, 0);
    EXPECT_TRUE(log.contains("VIDEO_THUMBNAIL: Failed to get video duration"));
    EXPECT_TRUE(log.contains("VIDEO_THUMBNAIL: Resources cleaned up"));
}

TEST_F(VideoStills, StreamedWithHeadersThatAreNeverLogged)
{
    const QString clip = makeVideo("two.mp4", 2);
    ASSERT_FALSE(clip.isEmpty());
    QFile source(clip);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const std::string body = source.readAll().toStdString();
    httplib::Server server;
    std::atomic<int> refused = 0;
    server.Get("/media/clip", [&](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Authorization") != "Bearer secret-token-123") {
            ++refused;
            response.status = 401;
            return;
        }
        response.set_content(body, "video/mp4");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    pellum::test::LogCapture log;
    const QString url = QString("http://127.0.0.1:%1/media/clip").arg(port);
    const auto result = MpvFrameGrabber::grab(url, {{"Authorization", "Bearer secret-token-123"}}, 100);
    // The handler refers to body and refused on this stack, so the server must be stopped and its
    // thread joined before the test returns; destroying a joinable std::thread would end the
    // program.
    server.stop();
    thread.join();
    // A still proves that the clip was really fetched; without it, zero refusals could also mean
    // that no request came.
    EXPECT_FALSE(result.jpeg.isEmpty());
    EXPECT_EQ(refused, 0);
    EXPECT_FALSE(log.lines().join("\n").contains("secret-token"));
}

//! The file store of an encrypted room.
class EncryptedFakes : public ChatMediaFiles
{
public:
    // The one path that both cachedChatMedia and resolveChatMedia return. Only the latter counts
    // as a download, so downloads shows whether it was called.
    std::optional<QString> video;
    int downloads = 0;

    std::optional<QString> locallyCached(const ChatMediaFile&) const override { return std::nullopt; }
    PathFuture cachedChatMedia(const ChatMediaFile&) override { return PathFuture::ready(video); }
    PathFuture resolveChatMedia(const ChatMediaFile&) override
    {
        ++downloads;
        return PathFuture::ready(video);
    }
};

//! A frame extraction that writes a blue frame of the asked width.
class ExtractorFake : public VideoFrameExtractor
{
public:
    QList<QStringList> extractions;

    pellum::async::Future<int> imageThumb(const QString& input, const QString& output, int positionMs, int maxWidth, int maxHeight) override
    {
        // Kept in the order input, output, position, width, height, all as text, so a test can
        // compare a call with one list.
        extractions.append({input, output, QString::number(positionMs), QString::number(maxWidth), QString::number(maxHeight)});
        QImage frame(maxWidth, maxWidth * 3 / 4, QImage::Format_RGB32);
        frame.fill(Qt::blue);
        // 0 stands for success, as with a process exit code.
        return pellum::async::Future<int>::ready(frame.save(output, "JPEG") ? 0 : 1);
    }
};

TEST_F(VideoStills, EncryptedVideosAreExtractedFromTheirLocalCopy)
{
    EncryptedFakes fakes;
    ExtractorFake extractor;
    fakes.video = m_dir.filePath("decrypted.mp4");
    QFile(*fakes.video).open(QIODevice::WriteOnly);

    VideoThumbnailRequest small = request("https://hs.example/enc", 200, "!room1", "$small");
    small.file.encrypted = true;
    // At 1 MB the video is small enough to be downloaded for its still; the 40 MB one further down
    // is not.
    small.file.size = 1'000'000;
    // The request keeps bare pointers to the fakes, so each generate is awaited while they are
    // still in scope.
    small.files = &fakes;
    small.extractor = &extractor;
    EXPECT_TRUE(pellum::test::await(VideoThumbnailUtils::generate(small)));
    EXPECT_EQ(fakes.downloads, 1);
    ASSERT_EQ(extractor.extractions.size(), 1);
    EXPECT_EQ(extractor.extractions[0], (QStringList{*fakes.video, m_dir.filePath("store/chat/room1/_small_thumb.jpg"), "1000", "200", "0"}));

    // A 40 MB video is never downloaded for a still: without a copy on disk there is none.
    VideoThumbnailRequest large = request("https://hs.example/big", 200, "!room1", "$large");
    large.file.encrypted = true;
    large.file.size = 40'000'000;
    large.files = &fakes;
    large.extractor = &extractor;
    // With no path set, both lookups come back empty. The missing still is not remembered as a
    // failure at this level, since the same request succeeds below once a copy exists.
    fakes.video.reset();
    EXPECT_FALSE(pellum::test::await(VideoThumbnailUtils::generate(large)));
    EXPECT_EQ(fakes.downloads, 1);
    // Once it has been downloaded for playing, its copy is used.
    fakes.video = m_dir.filePath("played.mp4");
    QFile(*fakes.video).open(QIODevice::WriteOnly);
    EXPECT_TRUE(pellum::test::await(VideoThumbnailUtils::generate(large)));
    EXPECT_EQ(fakes.downloads, 1);
    EXPECT_EQ(extractor.extractions.size(), 2);
}

} // namespace
