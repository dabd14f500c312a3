/*
 * Checks how the chat media store turns a file's address and name into a path in the on-disk
 * cache. The fixture builds a real file service over a temporary folder, place() writes a file
 * where the store should look, and the tests compare it with what the synchronous and the
 * asynchronous lookups return. An address with nothing cached, or one that does not fit the
 * cache's layout, has to give null.
 */
#include "app/files/ChatMediaStore.h"
#include "app/files/QtFileDialogs.h"
#include "core/network/FakeConnectivitySource.h"
#include "core/network/NetworkUtils.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FilePicker.h"
#include "services/files/service/FileService.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/RealMediaLibrary.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

class ChatMediaStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { await(m_paths.initialize()); }
    QString place(const QString& relative)
    {
        const QString path = m_support + QStringLiteral("/chat/") + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write("cached");
        return path;
    }

    QTemporaryDir m_dir;
    // Members are built top to bottom: this path reads m_dir, and the service below is handed
    // pointers to m_network, m_picker and m_paths, so the order must stay.
    QString m_support = m_dir.filePath(QStringLiteral("support"));
    files::FilePaths m_paths{{[this] { return m_dir.filePath(QStringLiteral("tmp")); }, [this] { return m_support; }}};
    app::QtFileDialogs m_dialogs;
    files::FilePicker m_picker{m_dialogs, m_paths, files::MediaCalls()};
    network::NetworkUtils m_network{std::make_shared<network::FakeConnectivitySource>()};
    files::FileService m_service{{nullptr, &m_network, {}, &m_picker, {}, {&m_paths, nullptr, {}, ::pellum::test::realMediaLibrary()}}};
    app::ChatMediaStore m_store{[this]() -> files::FileService& { return m_service; }};
};

TEST_F(ChatMediaStoreTest, ViewsFindTheCacheByContentAddressAndName)
{
    // The address's server becomes the folder and its media id the file name, with the extension
    // taken from the display name: hs.example, abc123 and plan.pdf give hs.example/abc123.pdf.
    const QString cached = place(QStringLiteral("hs.example/abc123.pdf"));
    ui::ChatMediaFile file{QStringLiteral("mxc://hs.example/abc123"), QStringLiteral("plan.pdf"), 6, false};
    EXPECT_EQ(m_store.locallyCached(file), cached);
    EXPECT_EQ(await(m_store.cachedChatMedia(file)), cached);
    // An encrypted room's file is served from the cache only: the views hold no key.
    file.encrypted = true;
    EXPECT_EQ(await(m_store.resolveChatMedia(file)), cached);
    file.contentUri = QStringLiteral("mxc://hs.example/missing");
    EXPECT_EQ(await(m_store.resolveChatMedia(file)), std::nullopt);
}

TEST_F(ChatMediaStoreTest, HostileAddressesFindNothingUnderTheChatFolder)
{
    place(QStringLiteral("x.pdf"));
    // Parent steps in the server part, parent steps in the media id, and a media id with a second
    // slash: none may become a path.
    for (const QString& uri : {QStringLiteral("mxc://../x"), QStringLiteral("mxc://hs.example/../../x"),
                               QStringLiteral("mxc://hs.example/a/b")}) {
        const ui::ChatMediaFile file{uri, QStringLiteral("x.pdf"), std::nullopt, false};
        EXPECT_EQ(m_store.locallyCached(file), std::nullopt) << uri.toStdString();
    }
}

} // namespace
} // namespace pellum::test
