/*
 * Drives the video view's state as QML would and checks which picture it settles on: a thumbnail
 * file already on disk, a downloaded one, or a still made from the video. A fake file store counts
 * downloads, and the log shows whether generation started. Expectations without a wait must hold
 * as soon as show returns, while spinUntil covers results that arrive later. Paths marked as our
 * own are kept in static state that outlives a test, so the teardown clears them.
 */
#include "core/async/Clock.h"
#include "core/ui/MatrixVideoState.h"
#include "core/ui/MediaResolutionCache.h"
#include "core/ui/VideoThumbnailUtils.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <memory>

using pellum::ui::ChatMediaFile;
using pellum::ui::ChatMediaFiles;
using pellum::ui::MatrixVideoState;
using pellum::ui::MediaResolutionCache;
using pellum::ui::OwnMediaPaths;
using pellum::ui::VideoThumbnailUtils;

namespace {

//! A file store that holds the thumbnails it was given.
class ThumbnailFiles : public ChatMediaFiles
{
public:
    QHash<QString, QString> onDisk;
    QHash<QString, QString> downloadable;
    int resolves = 0;

    std::optional<QString> locallyCached(const ChatMediaFile& file) const override
    {
        const auto it = onDisk.constFind(file.contentUri);
        return it == onDisk.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    PathFuture cachedChatMedia(const ChatMediaFile& file) override { return PathFuture::ready(locallyCached(file)); }
    PathFuture resolveChatMedia(const ChatMediaFile& file) override
    {
        // Counted even when nothing is found; lookups of files on disk are not counted.
        ++resolves;
        const auto it = downloadable.constFind(file.contentUri);
        return PathFuture::ready(it == downloadable.cend() ? std::nullopt : std::optional<QString>(*it));
    }
};

class VideoView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        pellum::test::settle();
        OwnMediaPaths::clear();
    }

    std::unique_ptr<MatrixVideoState> show(const QVariantMap& inputs)
    {
        auto state = std::make_unique<MatrixVideoState>(&m_files, nullptr, &m_stills);
        state->classBegin();
        // Inputs are set between classBegin and componentComplete, as the QML engine does, so the
        // state can act on them together. setProperty adds a dynamic property for an unknown name
        // and tells so only through its result, which is not read here, so a misspelt key goes
        // unnoticed.
        for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
            state->setProperty(it.key().toUtf8().constData(), it.value());
        state->componentComplete();
        return state;
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
    ThumbnailFiles m_files;
    // Must stay below m_dir, whose path its initialiser uses.
    pellum::ui::VideoStillsFolder m_stills{m_dir.filePath("store")};
};

TEST_F(VideoView, ThumbnailOnDiskShowsAtOnce)
{
    m_files.onDisk.insert("mxc://example.org/thumbA", writeFile("thumb.jpg", "jpeg"));
    auto view = show({{"eventId", "$a"}, {"contentUri", "mxc://example.org/videoA"}, {"thumbnailUri", "mxc://example.org/thumbA"}});
    EXPECT_EQ(view->thumbnailPath(), m_dir.filePath("thumb.jpg"));
    EXPECT_FALSE(view->generating());
    EXPECT_EQ(m_files.resolves, 0);
}

TEST_F(VideoView, DownloadedThumbnailIsRememberedForTheNextView)
{
    m_files.downloadable.insert("mxc://example.org/thumbC", writeFile("c.jpg", "jpeg"));
    auto first = show({{"eventId", "$c"}, {"thumbnailUri", "mxc://example.org/thumbC"}});
    EXPECT_TRUE(pellum::test::spinUntil([&] { return !first->thumbnailPath().isEmpty(); }));
    EXPECT_EQ(m_files.resolves, 1);
    auto second = show({{"eventId", "$c2"}, {"thumbnailUri", "mxc://example.org/thumbC"}});
    // Another event with the same thumbnail address gets the path without waiting, so the download
    // is remembered by that address and not by the event.
    EXPECT_EQ(second->thumbnailPath(), m_dir.filePath("c.jpg"));
    EXPECT_EQ(m_files.resolves, 1);

    // No thumbnail to download and nothing to make one from.
    auto lost = show({{"eventId", "$b"}, {"thumbnailUri", "mxc://example.org/thumbB"}});
    EXPECT_TRUE(pellum::test::spinUntil([&] { return lost->failed(); }));
    EXPECT_FALSE(lost->generating());
}

TEST_F(VideoView, FailedGenerationIsRememberedForFiveMinutes)
{
    pellum::async::FakeClock clock;
    // A file of our own that is no video: the player gives no still.
    const QString broken = writeFile("broken.mp4", "not a video");
    // Without this the path would be refused at once, as for received content, and no player would
    // start.
    OwnMediaPaths::remember(broken);
    pellum::test::LogCapture log;
    auto view = show({{"eventId", "$broken"}, {"localPath", broken}, {"durationMs", 75000}});
    EXPECT_TRUE(view->generating());
    ASSERT_TRUE(pellum::test::spinUntil([&] { return !view->generating(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(view->failed());
    EXPECT_TRUE(view->picture().isNull());
    // The label comes from the given durationMs, so it is shown although no still could be made.
    EXPECT_EQ(view->durationLabel(), "01:15");

    auto again = show({{"eventId", "$broken"}, {"localPath", broken}});
    EXPECT_TRUE(again->failed());
    EXPECT_FALSE(again->generating());
    EXPECT_EQ(log.lines().filter("Starting generation").size(), 1);

    // One second past the five minutes, during which the same video must fail without a new
    // attempt.
    clock.advance(std::chrono::seconds(301));
    auto later = show({{"eventId", "$broken"}, {"localPath", broken}});
    EXPECT_TRUE(later->generating());
    // Waits for the second attempt to end before the view goes away.
    ASSERT_TRUE(pellum::test::spinUntil([&] { return !later->generating(); }, std::chrono::seconds(30)));
}

TEST_F(VideoView, LocalPathsOfReceivedContentAreIgnored)
{
    const QString elsewhere = writeFile("private.mp4", "secret");
    pellum::test::LogCapture log;
    // The file exists but was not remembered as our own, so the view must fail without starting a
    // generation.
    auto view = show({{"eventId", "$peer"}, {"localPath", elsewhere}});
    EXPECT_TRUE(view->failed());
    EXPECT_FALSE(view->generating());
    EXPECT_EQ(log.lines().filter("Starting generation").size(), 0);
}

} // namespace
