/*
 * Checks how FilePaths places files below a permanent and a temporary root, and how it guards and
 * clears those roots on disk. The roots are supplied as callbacks through setDirectories, and
 * locations look them up when asked for a path. Tests that swap the roots therefore put the
 * fixture's own back at the end. Room ids are validated before they become folder names, and
 * deleting user files must spare the application's own data.
 */
#include "services/files/paths/FilePaths.h"
#include "tests/services/files/FilesFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>

namespace pellum::test {
namespace {

using namespace files;

class FilePathsTest : public FilesTest
{
protected:
    // Opening a file for writing does not create its folders, hence the mkpath. A failed
    // ASSERT_TRUE returns from this helper only, and requires it to return void; the calling test
    // carries on.
    void touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_F(FilePathsTest, LocationsResolveBelowTheirRoots)
{
    const QString root = m_permanentRoot;
    StoragePaths& storage = paths().storage();
    EXPECT_EQ(storage.bucket(QStringLiteral("organisations")).file(QStringLiteral("a/b/c.png")),
              root + QStringLiteral("/storage/organisations/a/b/c.png"));
    // Repeated slashes collapse, so "a//b.png" ends up as "a/b.png".
    EXPECT_EQ(storage.bucket(QStringLiteral("users")).file(QStringLiteral("a//b.png")),
              root + QStringLiteral("/storage/users/a/b.png"));
    EXPECT_EQ(storage.chat().media(QStringLiteral("example.org")).directory(), root + QStringLiteral("/chat/example.org"));
    EXPECT_EQ(storage.chat().thumbnails().directory(), root + QStringLiteral("/chat/thumbnails"));
    EXPECT_EQ(paths().temp().file(QStringLiteral("x.jpg")), m_temporaryRoot + QStringLiteral("/x.jpg"));
}

TEST_F(FilePathsTest, RoomFoldersFollowTheRoomIdPattern)
{
    for (const char* id : {"!abc:host", "!abc", "!a_b-9:matrix.example.org:8448"}) {
        // Takes the part between "!" and the first colon: "!a_b-9:matrix.example.org:8448" gives
        // the folder "a_b-9". The host and port are not part of the path.
        const QString expected = QString::fromLatin1(id).mid(1).section(QLatin1Char(':'), 0, 0);
        EXPECT_EQ(paths().storage().chat().room(QString::fromLatin1(id)).directory(),
                  m_permanentRoot + QStringLiteral("/chat/") + expected)
            << id;
    }
    // In turn: a dot in the name, no leading "!", an empty name, an empty host, a climb to the
    // parent folder, a slash, and nothing at all. Since the name becomes a folder, "!../x:host"
    // would otherwise lead out of the chat folder.
    for (const char* id : {"!a.b:host", "abc:host", "!:host", "!abc:", "!../x:host", "!a/b", ""}) {
        try {
            paths().storage().chat().room(QString::fromLatin1(id));
            ADD_FAILURE() << id;
        } catch (const FormatError& e) {
            // The message repeats the whole id as it was given, including the empty one.
            EXPECT_EQ(std::string(e.what()), std::string("Invalid Matrix room ID: ") + id);
        }
    }
}

TEST_F(FilePathsTest, TheTemporaryRootIsPrivate)
{
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(m_temporaryRoot).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: full access for the owner,
    // none for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700);
    // deleteUserFiles empties the temporary root, so it must be a folder of its own and not the
    // system's shared one.
    EXPECT_NE(FilePaths::platformDirectories().temporary(), QDir::tempPath());
}

TEST_F(FilePathsTest, ALinkInPlaceOfTheTemporaryRootIsRefused)
{
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QString link = m_dir.filePath(QStringLiteral("linked-tmp"));
    // The link leads to a real directory and the permanent root is valid, so the link itself is
    // the only reason left for refusal.
    ASSERT_TRUE(QFile::link(elsewhere, link));
    EXPECT_THROW(paths().setDirectories({[link] { return link; }, [p = m_permanentRoot] { return p; }}),
                 RecoverableError);
    paths().setDirectories({[t = m_temporaryRoot] { return t; }, [p = m_permanentRoot] { return p; }});
}

TEST_F(FilePathsTest, ALocationMadeBeforeTheRootsResolvesAgainstTheCurrentOnes)
{
    // Taken before the roots change, this object must not hold a finished absolute path; file()
    // below has to answer with the new root.
    const StorageBucketPaths bucket = paths().storage().bucket(QStringLiteral("users"));
    const QString other = m_dir.filePath(QStringLiteral("other-root"));
    paths().setDirectories({[t = m_temporaryRoot] { return t; }, [other] { return other; }});
    EXPECT_EQ(bucket.file(QStringLiteral("u/p.png")), other + QStringLiteral("/storage/users/u/p.png"));
    paths().setDirectories({[t = m_temporaryRoot] { return t; }, [p = m_permanentRoot] { return p; }});
}

TEST_F(FilePathsTest, DeleteUserFilesRemovesOnlyTheUsersFiles)
{
    // Three folders of user files lie beside app.sqlite in the permanent root. Only the folders
    // may go, so clearing the whole root would be wrong. The temporary root is emptied completely,
    // including subfolders and hidden files.
    touch(m_permanentRoot + QStringLiteral("/chat/abc/one.jpg"));
    touch(m_permanentRoot + QStringLiteral("/storage/organisations/o/r.pdf"));
    touch(m_permanentRoot + QStringLiteral("/voice_notes/n.caf"));
    touch(m_permanentRoot + QStringLiteral("/app.sqlite"));
    touch(m_temporaryRoot + QStringLiteral("/pick-copy.png"));
    touch(m_temporaryRoot + QStringLiteral("/folder/inner.txt"));
    touch(m_temporaryRoot + QStringLiteral("/.hidden"));
    // A link in the temporary root goes, what it points to stays.
    const QString outside = writeScratch(QStringLiteral("keep.txt"), "keep");
    ASSERT_TRUE(QFile::link(outside, m_temporaryRoot + QStringLiteral("/link")));

    await(paths().deleteUserFiles());
    for (const char* gone : {"/chat", "/storage", "/voice_notes"})
        EXPECT_FALSE(QFileInfo::exists(m_permanentRoot + QLatin1String(gone))) << gone;
    EXPECT_TRUE(QFileInfo::exists(m_permanentRoot + QStringLiteral("/app.sqlite")));
    // Hidden is needed to notice ".hidden", and System to notice a link whose target is gone;
    // without them the folder could look empty while entries remain.
    EXPECT_TRUE(QDir(m_temporaryRoot).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    // Only the contents go; the root itself must remain for later temporary files.
    EXPECT_TRUE(QFileInfo::exists(m_temporaryRoot));
    EXPECT_TRUE(QFileInfo::exists(outside));

    // On a fresh installation, and a second time, it ends without error.
    EXPECT_NO_THROW(await(paths().deleteUserFiles()));
    EXPECT_TRUE(QFileInfo::exists(m_permanentRoot + QStringLiteral("/app.sqlite")));
}

TEST_F(FilePathsTest, EnsureParentDirectory)
{
    const QString file = m_dir.filePath(QStringLiteral("a/b/c/file.bin"));
    // Creates the three missing folders but not the file. The second call finds them in place and
    // must accept that.
    await(ensureParentDirectory(file));
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("a/b/c"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_NO_THROW(await(ensureParentDirectory(file)));
}

} // namespace
} // namespace pellum::test
