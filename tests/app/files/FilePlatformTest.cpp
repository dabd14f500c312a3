#include "app/files/QtFileDialogs.h"
#include "app/files/RemoteFileStore.h"
#include "core/errors/Errors.h"
#include "services/files/paths/FilePaths.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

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
    EXPECT_THROW(await(dialogs.openFiles({})), StateError);
    EXPECT_THROW(await(dialogs.saveFile(QStringLiteral("a.csv"))), StateError);
}

class RemoteFileStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_support = m_dir.filePath(QStringLiteral("support"));
        files::FilePaths::instance().setDirectories(
            {[t = m_dir.filePath(QStringLiteral("tmp"))] { return t; }, [s = m_support] { return s; }});
        await(files::FilePaths::instance().initialize());
    }

    QTemporaryDir m_dir;
    QString m_support;
    app::RemoteFileStore m_store;
};

TEST_F(RemoteFileStoreTest, AStoredFileIsFoundAtItsLocalPath)
{
    const QString id = QStringLiteral(R"({"name":"p.png","path":"u1/p.png","bucket":"users","fileType":"image"})");
    EXPECT_EQ(m_store.existingPath(id), std::nullopt);
    const QString local = m_support + QStringLiteral("/storage/users/u1/p.png");
    QDir().mkpath(QFileInfo(local).absolutePath());
    QFile(local).open(QIODevice::WriteOnly);
    EXPECT_EQ(m_store.existingPath(id), local);
}

TEST_F(RemoteFileStoreTest, IdsThatNameNoSafeFileFindNothing)
{
    QDir().mkpath(m_support + QStringLiteral("/storage/users"));
    QFile(m_support + QStringLiteral("/secret")).open(QIODevice::WriteOnly);
    for (const char* id : {"", "not json", "[1]", R"({"path":"a/b"})",
                           R"({"name":"s","path":"../../secret","bucket":"users"})",
                           R"({"name":"s","path":"secret","bucket":".."})"}) {
        EXPECT_EQ(m_store.existingPath(QString::fromLatin1(id)), std::nullopt) << id;
    }
    EXPECT_THROW(await(m_store.download(QStringLiteral("not json"))), ArgumentError);
    // Refused before any request: the file layer answers no, the view finds nothing.
    EXPECT_NO_THROW(await(m_store.download(QStringLiteral(R"({"name":"s","path":"../secret","bucket":"users"})"))));
}

} // namespace
} // namespace pellum::test
