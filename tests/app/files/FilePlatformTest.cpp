/*
 * Tests the pieces that join the file layer to the platform: the file dialogs, the store that maps
 * a remote file's JSON id to a local path, and the objects given to a QML engine for its file
 * views. The dialog and store tests use only local state, with a temporary folder as the support
 * directory. The last test runs the real chain, from a video made by ffmpeg through the engine's
 * frame extractor to a decoded image.
 */
#include "app/files/FilePlatform.h"
#include "app/files/QtFileDialogs.h"
#include "app/files/RemoteFileStore.h"
#include "core/errors/Errors.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/VideoThumbnailUtils.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/bindings/VarnelMediaBindings.h"
#include "services/files/media/AudioPlaybackController.h"
#include "services/files/paths/FilePaths.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/RealMediaLibrary.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtQml/QQmlEngine>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

TEST(QtFileDialogsTest, TheFilterOffersTheGivenExtensionsOrEveryFile)
{
    EXPECT_EQ(app::QtFileDialogs::nameFilter({}), QStringLiteral("All files (*)"));
    EXPECT_EQ(app::QtFileDialogs::nameFilter({QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")}),
              QStringLiteral("Allowed files (*.jpg *.jpeg *.png)"));
}

TEST(QtFileDialogsTest, WithoutWidgetsTheDialogsFailInsteadOfCrashing)
{
    // The test binaries run a GUI application without widgets.
    app::QtFileDialogs dialogs;
    // The failure arrives through the returned future, so it is await() that throws; the result
    // has to be awaited for the test to see it.
    EXPECT_THROW(await(dialogs.openFiles({})), StateError);
    EXPECT_THROW(await(dialogs.saveFile(QStringLiteral("a.csv"))), StateError);
}

class RemoteFileStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { await(m_paths.initialize()); }

    QTemporaryDir m_dir;
    // Reads m_dir, and the lambdas of m_paths return it later, so it has to be declared between
    // the two.
    QString m_support = m_dir.filePath(QStringLiteral("support"));
    files::FilePaths m_paths{{[this] { return m_dir.filePath(QStringLiteral("tmp")); }, [this] { return m_support; }}};
    app::RemoteFileStore m_store{{&m_paths, nullptr, {}, ::pellum::test::realMediaLibrary()}};
};

TEST_F(RemoteFileStoreTest, AStoredFileIsFoundAtItsLocalPath)
{
    // The local path is the support folder, then storage, bucket and path: bucket "users" with
    // path "u1/p.png" gives storage/users/u1/p.png. The name field plays no part in it.
    const QString id = QStringLiteral(R"({"name":"p.png","path":"u1/p.png","bucket":"users","fileType":"image"})");
    // Nothing is on disk yet, so a well-formed id alone is not enough: the file must exist.
    EXPECT_EQ(m_store.existingPath(id), std::nullopt);
    const QString local = m_support + QStringLiteral("/storage/users/u1/p.png");
    QDir().mkpath(QFileInfo(local).absolutePath());
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. Existence is what counts, not content.
    QFile(local).open(QIODevice::WriteOnly);
    EXPECT_EQ(m_store.existingPath(id), local);
}

TEST_F(RemoteFileStoreTest, IdsThatNameNoSafeFileFindNothing)
{
    QDir().mkpath(m_support + QStringLiteral("/storage/users"));
    // A real file just outside the storage folder. From storage/users, "../../secret" leads to it,
    // and so does "secret" in the bucket ".."; as the file exists, a null result for these two ids
    // shows that the path was refused and not merely missing.
    QFile(m_support + QStringLiteral("/secret")).open(QIODevice::WriteOnly);
    for (const char* id : {"", "not json", "[1]", R"({"path":"a/b"})",
                           R"({"name":"s","path":"../../secret","bucket":"users"})",
                           R"({"name":"s","path":"secret","bucket":".."})"}) {
        EXPECT_EQ(m_store.existingPath(QString::fromLatin1(id)), std::nullopt) << id;
    }
    // An id that cannot be parsed is a caller's error and throws, unlike the well-formed id below,
    // whose path climbs out of its bucket and which ends without an exception.
    EXPECT_THROW(await(m_store.download(QStringLiteral("not json"))), ArgumentError);
    // Refused before any request: the file layer answers no, the view finds nothing.
    EXPECT_NO_THROW(await(m_store.download(QStringLiteral(R"({"name":"s","path":"../secret","bucket":"users"})"))));
}

//! The decrypted copy of a chat video, on disk already.
class DecryptedCopy : public ui::ChatMediaFiles
{
public:
    // Gives the same path for whatever file is asked, so the thumbnail code finds its local copy
    // by each of the three lookups.
    explicit DecryptedCopy(QString path) : m_path(std::move(path)) {}
    std::optional<QString> locallyCached(const ui::ChatMediaFile&) const override { return m_path; }
    PathFuture cachedChatMedia(const ui::ChatMediaFile&) override { return PathFuture::ready(m_path); }
    PathFuture resolveChatMedia(const ui::ChatMediaFile&) override { return PathFuture::ready(m_path); }

private:
    QString m_path;
};

// A video of an encrypted room can only be read from its local copy: the window's video
// views make its still with the frame extraction the program gives their engine, the media
// library's, fitted to the asked width.
TEST(FileViewsTest, AnEncryptedVideoGetsAStillFromTheFrameExtractionTheEngineIsGiven)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2",
                                            "-c:v", "libx264", "-pix_fmt", "yuv420p", video});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0) << "ffmpeg could not make the test video";

    QQmlEngine engine;
    // No voice note plays here.
    // The program's own media library makes the still.
    const files::MediaCalls media = ::pellum::test::realMediaLibrary();
    files::AudioPlaybackController player(
        {[](QString) { return Future<std::optional<QString>>::ready(std::nullopt); }, media});
    app::provideFileViews(engine, {}, player, media);
    // Read back from the engine instead of built here, so the test also covers that
    // provideFileViews() registers an extractor.
    ui::VideoFrameExtractor* extractor = ui::QmlProgramObjects::provided<ui::VideoFrameExtractor>(&engine);
    ASSERT_NE(extractor, nullptr);
    DecryptedCopy files(video);
    ui::VideoThumbnailRequest request;
    request.storageRoot = dir.filePath(QStringLiteral("store"));
    request.eventId = QStringLiteral("$clip");
    request.roomId = QStringLiteral("!room");
    // Half the clip's width of 320, so keeping the proportions scales 240 down to 120, the size
    // expected at the end.
    request.maxWidth = 160;
    request.file = {QStringLiteral("mxc://example.org/clip"), QStringLiteral("clip.mp4"), 1'000'000, true};
    request.source = QStringLiteral("https://hs.example/clip");
    // The request holds plain pointers: files and extractor must outlive the await below.
    request.files = &files;
    request.extractor = extractor;
    const auto still = await(ui::VideoThumbnailUtils::generate(request));
    ASSERT_TRUE(still && !still->isEmpty());
    const QImage frame = QImage::fromData(*still);
    EXPECT_EQ(frame.size(), QSize(160, 120));
}

} // namespace
} // namespace pellum::test
