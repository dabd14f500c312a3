#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"
#include "corelink/NativeCore.h"
#include "services/database/service/DatabaseService.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/paths/FilePaths.h"
#include "core/errors/Errors.h"
#include "core/network/FakeConnectivitySource.h"
#include "core/network/NetworkUtils.h"
#include "services/chat/contact_cards/ChatMediaSource.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/models/ChatEvent.h"
#include "services/supabase/SecretStore.h"
#include "services/supabase/SupabaseService.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QFile>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using namespace chat;

//! The chat media cache, answering every event with one file.
class OneFileMedia : public ChatMediaSource
{
public:
    explicit OneFileMedia(QString path) : m_path(std::move(path)) {}
    Future<std::optional<QString>> resolveChatMedia(const ChatEvent&) override
    {
        return Future<std::optional<QString>>::ready(m_path);
    }

private:
    QString m_path;
};

ChatEvent cardEvent(const QString& id)
{
    ChatEvent::Fields f;
    f.id = id;
    f.roomId = QStringLiteral("!r:x.org");
    f.senderId = QStringLiteral("@bo:x.org");
    f.contentType = ChatContentType::file;
    f.sendStatus = ChatSendStatus::sent;
    f.mediaUrl = QStringLiteral("mxc://x.org/card1");
    f.mediaInfo = ChatMediaInfo::forContentType(
        ChatContentType::file,
        QJsonObject{{QStringLiteral("mimetype"), QStringLiteral("text/vcard")}, {QStringLiteral("fileName"), QStringLiteral("c.vcf")}});
    return ChatEvent(std::move(f));
}

class ChatWiringTest : public ::testing::Test
{
protected:
    //! Never started or opened: nothing here talks to the backend or reads the store.
    supabase::SupabaseService backend{supabase::SupabaseService::Dependencies{}};
    RecordingCore turns;
    database::DatabaseService database{turns, [] { return Future<QString>::ready(QString()); }};
    corelink::NativeCore core;
    network::NetworkUtils connectivity{std::make_shared<network::FakeConnectivitySource>()};
    //! Never started: nothing here sends an attachment.
    files::FilePaths paths;
    //! Nothing here signs out, verifies the device or keeps history imports.
    app::AccountsWiring accounts{[]() -> app::AppService& { throw StateError("ChatWiringTest: no app service"); }, {}};
    app::ChatWiring chats{std::make_shared<supabase::InMemorySecretStore>(), backend, database, core, accounts,
                          connectivity,
                          []() -> settings::LocalAppRepository& { throw StateError("ChatWiringTest: no settings"); },
                          paths, files::MediaCalls()};
};

} // namespace

// The program's AI layer takes the card reader while the program is being built, before
// the chat media cache exists; the reader reads through the cache set after it.
TEST_F(ChatWiringTest, ACardReaderTakenBeforeTheMediaAreSetReadsThroughThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("one.vcf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCARD\nFN:Ann\nTEL:+1 555 0100\nEND:VCARD\n");
    file.close();

    ContactCardReader& reader = chats.cards();
    EXPECT_FALSE(await(reader.read(cardEvent(QStringLiteral("$before")))).has_value())
        << "without the media nothing can be read";

    OneFileMedia media(path);
    chats.setCardMedia(&media);
    const ContactCards cards = await(reader.read(cardEvent(QStringLiteral("$after"))));
    ASSERT_TRUE(cards.has_value());
    ASSERT_EQ(cards->size(), 1u);
    EXPECT_EQ(cards->front().name.value_or(QString()).toStdString(), "Ann");
}

// A sign-out's wipe ends with each object's reset: the next use builds a fresh one, and
// what is built over it reaches the fresh one too.
TEST_F(ChatWiringTest, AResetObjectIsReplacedAtItsNextUse)
{
    ChatRepository& repository = chats.repository();
    LocalChatRepository& local = chats.local();
    EXPECT_EQ(&chats.repository(), &repository);
    EXPECT_EQ(&repository.local(), &local);

    local.reset();
    LocalChatRepository& freshLocal = chats.local();
    EXPECT_NE(&freshLocal, &local);
    EXPECT_EQ(&repository.local(), &freshLocal);

    repository.reset();
    EXPECT_NE(&chats.repository(), &repository);
    EXPECT_EQ(&chats.repository().local(), &freshLocal);

    ContactCardReader& reader = chats.cards();
    reader.reset();
    EXPECT_NE(&chats.cards(), &reader);
}

} // namespace pellum::test
