/*
 * Checks the local chat store, which spreads its data over an app database, a Matrix database and
 * a secret store. Setters change the cached value at once and write later, so a test waits for
 * writesSettled() before it looks at the stores. Data accesses and saved settings are available
 * only after initialize().
 */
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "tests/services/chat/ChatServiceFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace pellum::test {
namespace {

class LocalChatRepositoryTest : public ChatServiceTest
{
protected:
    // Recent writes may still be in the write-ahead log and not in the main file, so both are
    // read. A file that cannot be opened adds nothing.
    QByteArray matrixFileBytes() const
    {
        QByteArray all;
        for (const auto& name : {QStringLiteral("matrix.sqlite"), QStringLiteral("matrix.sqlite-wal")}) {
            QFile f(QDir(dir.path()).filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }
};

TEST_F(LocalChatRepositoryTest, AFreshStoreReadsEmptyAndTheDataAccessesExist)
{
    // Before initialize() asking for a data access throws; it does not give back an unusable
    // object.
    EXPECT_THROW(local->members(), StateError);
    await(local->initialize());
    EXPECT_FALSE(local->accessToken());
    EXPECT_FALSE(local->userId());
    EXPECT_FALSE(local->deviceId());
    EXPECT_FALSE(local->recoveryKeyNeedsConfirmation());
    EXPECT_NO_THROW(local->rooms());
    EXPECT_NO_THROW(local->roomSearch());
}

TEST_F(LocalChatRepositoryTest, SettersChangeAtOnceSurviveARestartAndKeepTheTokenOutOfTheFile)
{
    const QString token = QStringLiteral("syt_local_secret_token_ABCDEF123456");
    await(local->initialize());
    local->setAccessToken(token);
    local->setUserId(QStringLiteral("@me:hs"));
    local->setDeviceId(QStringLiteral("DEV1"));
    local->setRecoveryKeyNeedsConfirmation(true);
    EXPECT_EQ(local->accessToken(), token) << "the cached value changes before the write";
    await(local->writesSettled());
    EXPECT_EQ(secrets.values.at("access_token"), token);
    // The row count shows that no token is stored as a setting; the raw bytes also cover what a
    // deleted row could leave behind in the file.
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas WHERE key = 'access_token'"), 0);
    EXPECT_FALSE(matrixFileBytes().contains(token.toUtf8()));

    // A new repository over the same stores stands for a restart: its cached values can only come
    // from what was written.
    buildRepository();
    await(local->initialize());
    EXPECT_EQ(local->accessToken(), token);
    EXPECT_EQ(local->userId(), QStringLiteral("@me:hs"));
    EXPECT_EQ(local->deviceId(), QStringLiteral("DEV1"));
    EXPECT_TRUE(local->recoveryKeyNeedsConfirmation());

    // Null removes the secret's entry instead of storing an empty one.
    local->setAccessToken(std::nullopt);
    EXPECT_FALSE(local->accessToken());
    await(local->writesSettled());
    EXPECT_EQ(secrets.values.count("access_token"), 0u);
}

TEST_F(LocalChatRepositoryTest, ATokenRowOfAnOlderBuildMovesToTheSecretStoreAtStart)
{
    // Written before initialize(), because the move happens during the start.
    await(matrix->connection().execute("INSERT INTO matrix_datas VALUES ('access_token', 'old_tok', 'text')"));
    await(local->initialize());
    EXPECT_EQ(local->accessToken(), QStringLiteral("old_tok"));
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas"), 0);
}

TEST_F(LocalChatRepositoryTest, TheCryptoResetKeepsTheSettingsAndTheWipeEmptiesEverything)
{
    await(local->initialize());
    local->setAccessToken(QStringLiteral("tok"));
    local->setUserId(QStringLiteral("@me:hs"));
    await(local->writesSettled());
    await(matrix->connection().execute("INSERT INTO tracked_user (user_id, data) VALUES (x'01', x'00')"));
    coreWrites("INSERT INTO chat_rooms (room_id, type) VALUES ('!r', 'group')");

    // Only the encryption tables are rebuilt: the tracked user goes and the version row is
    // present, while the user id in the same database and the token in the secret store remain.
    await(local->recreateCryptoTables());
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM tracked_user"), 0);
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM kv WHERE key = 'version' AND value = x'0f'"), 1);
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas WHERE key = 'user_id'"), 1);
    EXPECT_EQ(secrets.values.count("access_token"), 1u);

    // The wipe has to reach all three places, so each is checked on its own.
    ASSERT_TRUE(await(local->wipe()));
    EXPECT_FALSE(local->accessToken());
    EXPECT_EQ(count(app->connection(), "SELECT COUNT(*) FROM chat_rooms"), 0);
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas"), 0);
    EXPECT_TRUE(secrets.values.empty());
}

TEST_F(LocalChatRepositoryTest, AWorkspaceSwitchEmptiesTheMemberCache)
{
    await(local->initialize());
    ASSERT_EQ(workspaceCallbacks.count("chatMemberCache"), 1u);
    coreWrites("INSERT INTO chat_rooms (room_id, type) VALUES ('!r', 'group');"
               "INSERT INTO chat_room_members (room_id, user_id, membership, last_updated) VALUES ('!r', '@a:hs', 'join', 1)");
    // This read fills the cache, so that there is something for the switch to empty.
    auto members = await(local->members().getByIds(QStringLiteral("!r"), {QStringLiteral("@a:hs")}));
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(local->members().cacheSize(), 1);
    // Calling the registered callback directly stands in for a workspace switch.
    workspaceCallbacks.at("chatMemberCache")();
    EXPECT_EQ(local->members().cacheSize(), 0);
}

} // namespace
} // namespace pellum::test
