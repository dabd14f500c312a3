/*
 * Runs FileActions and ImageFileConversion on real files in a scratch directory, with a scriptable
 * fake standing in for the media library. A typical test writes a file, wraps it in an AppFile,
 * awaits one asynchronous action and then checks both the returned object and the disk. The fake
 * records its calls until takeCalls empties the record, so a test that looks at calls drains it
 * just before the action it is about. Save dialogs are played by m_dialogs, whose saveTarget holds
 * the chosen path, or nothing when no place was chosen.
 */
#include "services/files/models/AppFile.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileActions.h"
#include "tests/services/files/FilesFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>

namespace pellum::test {
namespace {

using namespace files;

// A file that cannot be opened gives the same empty array as an empty file, so existence has to be
// checked separately wherever the difference matters.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FileActionsTest : public FilesTest
{
protected:
    std::shared_ptr<AppFile> scratchFile(const QString& name, const QByteArray& bytes = "hello")
    {
        return await(AppFile::fromFile(m_media.calls(), writeScratch(name, bytes)));
    }
};

TEST_F(FileActionsTest, CopyMakesFoldersAndDetectsTheCopy)
{
    // The shown name differs from the name on disk, which proves that the copy takes its name from
    // the source object and not from either path.
    auto source = await(AppFile::fromFile(m_media.calls(), writeScratch(QStringLiteral("p.png"), png(8, 6)), QStringLiteral("Shown.png")));
    // Neither "deep" nor "deep/er" exists yet, so the copy only succeeds if it creates both.
    const QString target = m_dir.filePath(QStringLiteral("deep/er/copy.png"));
    auto copy = await(FileActions::copy(m_media.calls(), source, target));
    EXPECT_EQ(copy->path(), target);
    EXPECT_EQ(copy->name(), QStringLiteral("Shown.png"));
    EXPECT_EQ(copy->kind(), FileType::image);
    EXPECT_TRUE(QFileInfo::exists(source->path()));
    EXPECT_EQ(contentOf(target), contentOf(source->path()));
}

TEST_F(FileActionsTest, MoveToItsOwnPathChangesNothing)
{
    auto file = scratchFile(QStringLiteral("same.txt"));
    const QString path = file->path();
    // A move that cleared its target before renaming would destroy the only copy here, which is
    // why the content is checked as well as the path.
    await(FileActions::move(file, path));
    EXPECT_EQ(file->path(), path);
    EXPECT_EQ(contentOf(path), QByteArray("hello"));
}

TEST_F(FileActionsTest, MovePointsTheSameFileAtTheTarget)
{
    auto file = scratchFile(QStringLiteral("m.txt"));
    const QString source = file->path();
    const QString target = m_dir.filePath(QStringLiteral("moved/m.txt"));
    // The move updates the AppFile it is given, so everyone sharing that object sees the new path.
    await(FileActions::move(file, target));
    EXPECT_EQ(file->path(), target);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(contentOf(target), QByteArray("hello"));
}

TEST_F(FileActionsTest, MoveAcrossVolumesCopiesAndDeletes)
{
    // A plain rename cannot cross file systems, so this needs a second one. A missing /dev/shm
    // counts as not writable, and one on the same device would prove nothing; both skip the test.
    const QString otherVolume = QStringLiteral("/dev/shm");
    if (!QFileInfo(otherVolume).isWritable() || QStorageInfo(otherVolume).device() == QStorageInfo(m_dir.path()).device())
        GTEST_SKIP() << "no second volume here";
    QTemporaryDir elsewhere(otherVolume + QStringLiteral("/pellum-files-XXXXXX"));
    auto file = scratchFile(QStringLiteral("v.txt"));
    const QString source = file->path();
    const QString target = elsewhere.filePath(QStringLiteral("v.txt"));
    await(FileActions::move(file, target));
    EXPECT_EQ(file->path(), target);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(contentOf(target), QByteArray("hello"));
}

TEST_F(FileActionsTest, RemoveDeletesAndToleratesAMissingFile)
{
    auto file = scratchFile(QStringLiteral("d.txt"));
    await(FileActions::remove(file));
    // The object keeps its old path after removal, and the second remove works from that same
    // path.
    EXPECT_FALSE(QFileInfo::exists(file->path()));
    EXPECT_NO_THROW(await(FileActions::remove(file)));
}

TEST_F(FileActionsTest, ShareCopiesToTheChosenPlaceByStream)
{
    // This is 3,145,745 bytes: 17 more than a multiple of 1 MiB, so a stream copy that lost a
    // short last block would show up in the comparison.
    QByteArray big(3 * 1024 * 1024 + 17, 'z');
    auto file = scratchFile(QStringLiteral("export.csv"), big);
    m_dialogs.saveTarget = m_dir.filePath(QStringLiteral("saved.csv"));
    EXPECT_TRUE(await(FileActions::share(m_dialogs, file)));
    EXPECT_EQ(m_dialogs.suggestedNames, std::vector<QString>{QStringLiteral("export.csv")});
    EXPECT_EQ(contentOf(*m_dialogs.saveTarget), big);

    // With no target the dialog acts as if cancelled; share reports that as false, not as an
    // exception.
    m_dialogs.saveTarget.reset();
    EXPECT_FALSE(await(FileActions::share(m_dialogs, file)));
}

TEST_F(FileActionsTest, AFailedSaveLeavesNothingAtTheChosenPlace)
{
    m_dialogs.saveTarget = m_dir.filePath(QStringLiteral("never.csv"));
    // The source does not exist, so the save fails after a target was chosen, and that target must
    // not remain as an empty or partial file.
    EXPECT_THROW(await(FileActions::saveAs(m_dialogs, m_dir.filePath(QStringLiteral("missing.csv")), QStringLiteral("x.csv"))),
                 RecoverableError);
    EXPECT_FALSE(QFileInfo::exists(*m_dialogs.saveTarget));
}

TEST_F(FileActionsTest, CompressForModel)
{
    auto image = std::dynamic_pointer_cast<ImageFile>(await(AppFile::fromFile(m_media.calls(), writeScratch(QStringLiteral("i.png"), png(20, 10)))));
    ASSERT_TRUE(image);
    // Discards the calls made by detection, so that the first recorded call below is the
    // compression.
    m_media.takeCalls();
    auto compact = await(ImageFileConversion::compressForModel(paths(), m_media.calls(), image));
    // This compares pointers: success gives a new object for the temporary file.
    EXPECT_NE(compact, image);
    EXPECT_TRUE(compact->path().startsWith(paths().temporaryRoot() + QLatin1Char('/')));
    EXPECT_TRUE(compact->path().endsWith(QStringLiteral(".jpg")));
    const auto calls = m_media.takeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "image_compress(" + image->path().toStdString() + "," + compact->path().toStdString() + ",85,1024,1024)");

    // A failing compression falls back to the very same image object, whereas convertToPng below
    // throws for a failure.
    m_media.scriptResult("image_compress", -104);
    EXPECT_EQ(await(ImageFileConversion::compressForModel(paths(), m_media.calls(), image)), image);

    FileFormatInfo gif = FakeMedia::emptyInfo();
    gif.fileType = VM_FILE_IMAGE;
    gif.imageContainer = 2;
    const QString gifPath = writeScratch(QStringLiteral("a.gif"), "GIF89a");
    // The file holds just a GIF signature, so the answer of detection is scripted for this path.
    m_media.scriptDetect(gifPath, 0, gif);
    auto animated = std::dynamic_pointer_cast<ImageFile>(await(AppFile::fromFile(m_media.calls(), gifPath)));
    m_media.takeCalls();
    EXPECT_EQ(await(ImageFileConversion::compressForModel(paths(), m_media.calls(), animated)), animated);
    // An empty record shows that the GIF was handed back without trying to compress it.
    EXPECT_TRUE(m_media.takeCalls().empty());
}

TEST_F(FileActionsTest, ConvertToPng)
{
    auto image = std::dynamic_pointer_cast<ImageFile>(await(AppFile::fromFile(m_media.calls(), writeScratch(QStringLiteral("i.png"), png(20, 10)))));
    auto converted = await(ImageFileConversion::convertToPng(paths(), m_media.calls(), image));
    EXPECT_TRUE(converted->path().endsWith(QStringLiteral(".png")));
    EXPECT_TRUE(QFileInfo::exists(image->path()));
    m_media.takeCalls();

    m_media.scriptResult("image_compress", -2);
    try {
        await(ImageFileConversion::convertToPng(paths(), m_media.calls(), image));
        // ADD_FAILURE records the failure without throwing, so the handler below cannot swallow
        // it.
        ADD_FAILURE() << "no failure";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Image conversion to PNG failed: -2");
    }
    const auto calls = m_media.takeCalls();
    ASSERT_FALSE(calls.empty());
    // The temporary output name is not known to the test, so just the end of the call is compared.
    EXPECT_TRUE(calls.front().ends_with(".png,100,512,512)")) << calls.front();
}

} // namespace
} // namespace pellum::test
