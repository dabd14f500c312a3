// The playback library's player on a clip made with ffmpeg: opened paused at its start,
// its length and position reported, played, paused, seeked and disposed; frames drawn by
// the software renderer; and only local files and loopback addresses accepted.
#include "core/ui/MpvVideoPlayer.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::test;
using namespace std::chrono_literals;

namespace {

// Makes three seconds of test pattern without sound and needs ffmpeg on the PATH. Returns an empty
// string on failure, which callers must check before opening it.
QString makeClip(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3",
                                            "-pix_fmt", "yuv420p", path});
    // The wait is also false when ffmpeg could not be started or ran past a minute, so the exit
    // code is read only after a real finish.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

TEST(MpvVideoPlayerTest, ItsOptionsAndSourcesKeepTheMediaLocal)
{
    const auto options = ui::MpvVideoPlayer::playerOptions({});
    for (const auto& wanted : {std::pair("config", "no"), std::pair("load-scripts", "no"), std::pair("ytdl", "no"),
                               std::pair("load-unsafe-playlists", "no"), std::pair("vo", "libmpv")})
        EXPECT_TRUE(options.contains({wanted.first, wanted.second})) << wanted.first;
    // Headless replaces the library's render output and the sound output with null ones, so
    // playback needs neither a picture to draw into nor a sound device.
    const auto headless = ui::MpvVideoPlayer::playerOptions({.headless = true});
    EXPECT_TRUE(headless.contains({"vo", "null"}));
    EXPECT_TRUE(headless.contains({"ao", "null"}));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.mp4"));
    // Opening for writing creates an empty file, closed at the end of the statement. That is
    // enough for the check: the file has to exist, not to be playable.
    QFile(file).open(QIODevice::WriteOnly);
    struct Case {
        QString source;
        bool allowed;
    };
    for (const Case& c : {Case{file, true}, Case{dir.filePath(QStringLiteral("missing.mp4")), false},
                          Case{QStringLiteral("http://127.0.0.1:4312/v/abc"), true}, Case{QStringLiteral("http://[::1]:80/v"), true},
                          Case{QStringLiteral("https://127.0.0.1/v"), false}, Case{QStringLiteral("http://example.org/v.mp4"), false},
                          Case{QStringLiteral("http://user:pw@127.0.0.1/v"), false}, Case{QStringLiteral("ytdl://x"), false},
                          Case{QStringLiteral("relative.mp4"), false}, Case{QString(), false}})
        EXPECT_EQ(ui::MpvVideoPlayer::isAllowedSource(c.source), c.allowed) << c.source.toStdString();
}

TEST(MpvVideoPlayerTest, AClipOpensPausedPlaysSeeksAndIsDisposed)
{
    QTemporaryDir dir;
    const QString clip = makeClip(dir);
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make the clip";
    auto player = ui::MpvVideoPlayer::create({.headless = true});
    ASSERT_TRUE(player) << "the playback library is missing";
    qint64 length = 0;
    qint64 position = -1;
    std::vector<bool> playing;
    QObject::connect(player.get(), &ui::VideoPlayer::lengthChanged, [&](qint64 ms) { length = ms; });
    QObject::connect(player.get(), &ui::VideoPlayer::positionChanged, [&](qint64 ms) { position = ms; });
    QObject::connect(player.get(), &ui::VideoPlayer::playingChanged, [&](bool p) { playing.push_back(p); });

    // The refusal reaches the caller as an exception from the awaited open, and the same player
    // must still be able to open the clip next.
    EXPECT_THROW(await(player->open(QStringLiteral("http://example.org/clip.mp4"))), std::runtime_error);
    await(player->open(clip));
    ASSERT_TRUE(spinUntil([&] { return length > 0; }));
    // The margin of 100 ms allows for the length the library reports not being exactly three
    // seconds.
    EXPECT_NEAR(double(length), 3000, 100);
    EXPECT_FALSE(player->isPlaying());

    player->playOrPause();
    // Waiting for the position to pass 200 ms proves that playback moves, which the playing flag
    // alone would not.
    ASSERT_TRUE(spinUntil([&] { return position > 200; }));
    EXPECT_TRUE(player->isPlaying());
    player->pause();
    // A pause is reported back later, so the state is waited for instead of read at once.
    ASSERT_TRUE(spinUntil([&] { return !player->isPlaying(); }));
    // Exactly two changes: opening paused must not have announced any state of its own.
    EXPECT_EQ(playing, (std::vector<bool>{true, false}));

    player->seek(2500ms);
    ASSERT_TRUE(spinUntil([&] { return position >= 2400 && position <= 2600; })) << position;

    await(player->dispose());
    // Disposal is final; a later open throws instead of starting the player again.
    EXPECT_THROW(await(player->open(clip)), std::runtime_error);
    // A second disposal is harmless.
    await(player->dispose());
}

TEST(MpvVideoPlayerTest, TheSoftwareRendererDrawsTheClipsFrames)
{
    QTemporaryDir dir;
    const QString clip = makeClip(dir);
    ASSERT_FALSE(clip.isEmpty());
    // The clip has no sound, so no sound device is needed.
    auto player = ui::MpvVideoPlayer::create();
    ASSERT_TRUE(player);
    bool frame = false;
    QObject::connect(player.get(), &ui::MpvVideoPlayer::frameReady, [&] { frame = true; });
    await(player->open(clip));
    // Drawing starts only after the player has announced a frame.
    ASSERT_TRUE(spinUntil([&] { return frame; }));
    QImage picture(160, 120, QImage::Format_RGB32);
    // The test pattern is colourful: once drawn, a row of the picture is no longer one colour.
    const auto colours = [&] {
        // Blackened before each try, so pixels from an earlier try cannot count as drawn.
        picture.fill(Qt::black);
        // No picture yet counts as no colours, which makes the wait below try again.
        if (!player->renderFrame(picture))
            return 0;
        int distinct = 0;
        const QRgb first = picture.pixel(0, 60);
        // Samples every eighth pixel of the middle row, 160 / 8 = 20 in all. The first equals
        // itself, so at most 19 can differ, and more than 5 are asked for.
        for (int x = 0; x < picture.width(); x += 8)
            distinct += picture.pixel(x, 60) != first;
        return distinct;
    };
    EXPECT_TRUE(spinUntil([&] { return colours() > 5; }));
    // Differs from the accepted picture in both size and pixel format; the refusal is a false
    // return, not an exception.
    QImage wrong(10, 10, QImage::Format_ARGB32_Premultiplied);
    EXPECT_FALSE(player->renderFrame(wrong));
    await(player->dispose());
}

} // namespace
