// The read side end to end: another account writes into a shared room through the
// homeserver stand-in, the stand-in core syncs it for real, and the chat service and the
// contact-card reader read it back.
#include "core/errors/Errors.h"
#include "services/chat/contact_cards/ChatMediaSource.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/RoomSearchDataAccess.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/MxcUri.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatReadResults.h"
#include "services/chat/service/ChatSync.h"
#include "tests/services/chat/ChatServiceFixture.h"

#include <httplib.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace pellum::test {
namespace {

using namespace chat;
using nlohmann::json;

//! Chat media fetched the way the file service will: the authenticated download of the
//! content URI, where an error status is a failure and never a file.
class HomeserverChatMedia : public ChatMediaSource
{
public:
    HomeserverChatMedia(QUrl homeserver, QString token, QString folder)
        : m_homeserver(std::move(homeserver)), m_token(std::move(token)), m_folder(std::move(folder))
    {
    }

    // Three outcomes are kept apart. An event whose URI does not parse, or a target file that
    // cannot be opened, gives a ready future holding nothing. A missing or non-200 reply gives a
    // failed future. Success gives the path of the written file.
    Future<std::optional<QString>> resolveChatMedia(const ChatEvent& event) override
    {
        // Counted before the first check, so calls that end without a file count too.
        ++downloads;
        // An event without a media URL is parsed as an empty string, so a missing and a malformed
        // URI meet the same check.
        const auto uri = MxcUri::parse(event.mediaUrl().value_or(QString()));
        if (!uri)
            return Future<std::optional<QString>>::ready(std::nullopt);
        const auto download = MediaDownload::forHomeserver(m_homeserver, m_token, *uri);
        httplib::Client client(m_homeserver.toString().toStdString());
        httplib::Headers headers;
        for (const auto& [name, value] : download.headers)
            headers.emplace(name.toStdString(), value.toStdString());
        // The client already holds the host, so the request takes just the path part of the URL,
        // kept percent-encoded so that it stays valid in the request line.
        const auto reply = client.Get(download.url.path(QUrl::FullyEncoded).toStdString(), headers);
        // A reply that tests false means no response came at all; the error text then ends in 0,
        // while a refused download might end in 404.
        if (!reply || reply->status != 200)
            return Future<std::optional<QString>>::failed(
                std::make_exception_ptr(BackendError("media download answered " + std::to_string(reply ? reply->status : 0))));
        const QString path = m_folder + "/" + uri->mediaId();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return Future<std::optional<QString>>::ready(std::nullopt);
        // The size is passed explicitly because the body may hold zero bytes. The file closes when
        // it leaves scope, so the caller gets the path after the content has been flushed.
        file.write(reply->body.data(), static_cast<qint64>(reply->body.size()));
        return Future<std::optional<QString>>::ready(path);
    }

    int downloads = 0;

private:
    QUrl m_homeserver;
    QString m_token;
    QString m_folder;
};

class ChatReadsWalkthroughTest : public ChatServiceTest
{
protected:
    // Sends one event as the given user and returns the event id the homeserver assigned, which
    // the test later uses to find the event in the local tables and the timeline.
    std::string send(const HomeserverProcess::Login& as, const std::string& roomId, const std::string& type,
                     const json& content)
    {
        // Matrix treats a repeated transaction id from the same device as a resend and answers
        // with the earlier event. The counter therefore goes up before each use: w1, w2 and so on.
        const auto answer = hs->call("PUT",
                                     "/_matrix/client/v3/rooms/" + pathSegment(roomId) + "/send/" + type + "/w"
                                         + std::to_string(++txn),
                                     as, content);
        return answer.at("event_id").get<std::string>();
    }
    // Stores raw bytes in the media repository and returns the content URI, which a later message
    // carries in its url field.
    std::string upload(const HomeserverProcess::Login& as, const std::string& body, const std::string& name)
    {
        httplib::Client client(hs->url());
        const httplib::Headers headers{{"Authorization", "Bearer " + as.accessToken}};
        const auto reply = client.Post("/_matrix/media/v3/upload?filename=" + name, headers, body, "text/vcard");
        EXPECT_TRUE(reply && reply->status == 200);
        return json::parse(reply->body).at("content_uri").get<std::string>();
    }
    // Polls because rows are written by the sync at its own pace. 200 rounds of 100 ms give
    // roughly 20 seconds before the answer is false.
    bool rowsArrive(const std::string& sql, std::int64_t expected)
    {
        for (int i = 0; i < 200; ++i) {
            // At least, not exactly: the count may pass the expected number between two polls.
            if (count(app->connection(), sql) >= expected)
                return true;
            // The condition never holds, so this call just lets time pass until the next count.
            spinUntil([] { return false; }, std::chrono::milliseconds(100));
        }
        return false;
    }

    int txn = 0;
};

TEST_F(ChatReadsWalkthroughTest, ASharedRoomReadsBackWithRepliesReactionsSearchAndCards)
{
    control.useHomeserverSync();
    await(repository->initialize(), std::chrono::seconds(20));
    const QString me = repository->userId().value();
    // Takes the text between the leading @ and the first colon. For @ann:host the colon is at
    // index 4, so three characters from index 1 give ann.
    const std::string localpart = me.mid(1, me.indexOf(':') - 1).toStdString();
    const auto bob = hs->user("bob", "Bob", "BOBDEV");
    const std::string roomId =
        hs->seedRoom({{"creator", localpart}, {"name", "Lunch club"}, {"members", {"bob"}}}).at("room_id").get<std::string>();
    buildService();
    await(service->initialize(), std::chrono::seconds(20));
    ASSERT_EQ(service->sync().status(), ChatServiceStatus::connected);

    const std::string noon = hs->say(bob, roomId, "Shall we meet at noon?");
    const std::string bakery = hs->say(bob, roomId, "The bakery has fresh croissants");
    hs->say(bob, roomId, "Or the noodle bar");
    // Points back at the first message by event id; the timeline must later resolve this into the
    // full replied-to event, not just its id.
    const std::string reply = send(bob, roomId, "m.room.message",
                                   {{"msgtype", "m.text"},
                                    {"body", "Noon works for me"},
                                    {"m.relates_to", {{"m.in_reply_to", {{"event_id", noon}}}}}});
    // The sending order matters: the reactions are expected back in this same order.
    for (const char* key : {"👍", "🥐"})
        send(bob, roomId, "m.reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", bakery}, {"key", key}}}});
    // Two cards in one file, in different vCard versions. In the second, the = at the line end is
    // a soft break, so J and =C3=BCrgen join up, and =C3=BC is the UTF-8 form of ü. N puts the
    // family name first, hence the expected Jürgen Müller.
    const std::string vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Baker\r\nTEL;TYPE=cell:+49 170 1234567\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\r\n"
                              "=C3=BCrgen\r\nEMAIL;INTERNET:juergen@example.org\r\nEND:VCARD\r\n";
    const std::string uri = upload(bob, vcard, "contacts.vcf");
    const std::string file = send(bob, roomId, "m.room.message",
                                  {{"msgtype", "m.file"},
                                   {"body", "contacts.vcf"},
                                   {"url", uri},
                                   {"info", {{"mimetype", "text/vcard"}, {"size", vcard.size()}}}});

    // Reactions live in their own table, so the arrival of the last message does not prove they
    // are there; both tables are waited for.
    ASSERT_TRUE(rowsArrive("SELECT COUNT(*) FROM chat_events WHERE id = '" + file + "'", 1));
    ASSERT_TRUE(rowsArrive("SELECT COUNT(*) FROM chat_reactions WHERE target_event_id = '" + bakery + "'", 2));

    const QString room = QString::fromStdString(roomId);
    const TimelinePage page = await(service->queries().fetchTimeline(room, 20, {}));
    // These point into page.events, so the page must outlive them and stay unchanged to the end of
    // the test.
    const ChatEvent* replied = nullptr;
    const ChatEvent* reacted = nullptr;
    const ChatEvent* card = nullptr;
    for (const auto& e : page.events) {
        if (e.id().toStdString() == reply)
            replied = &e;
        if (e.id().toStdString() == bakery)
            reacted = &e;
        if (e.id().toStdString() == file)
            card = &e;
    }
    ASSERT_TRUE(replied && reacted && card);
    EXPECT_EQ(page.events.front().id().toStdString(), file) << "newest first";
    ASSERT_TRUE(replied->replyToEvent());
    EXPECT_EQ(replied->replyToEvent()->id().toStdString(), noon);
    EXPECT_EQ(replied->replyToEvent()->content(), "Shall we meet at noon?");
    ASSERT_TRUE(reacted->reactions());
    ASSERT_EQ(reacted->reactions()->size(), 2);
    EXPECT_EQ(reacted->reactions()->at(0).key, "👍");
    EXPECT_EQ(reacted->reactions()->at(1).key, "🥐");

    const auto found = await(service->queries().searchMessages("croissants", 10));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].eventId.toStdString(), bakery);
    // The letters come from inside Lunch, so a search that matched just the start of a word would
    // find nothing.
    const auto rooms = await(service->queries().searchRooms("unc"));
    ASSERT_FALSE(rooms.empty());
    EXPECT_EQ(rooms[0].roomMxid, room);

    // Declared before the media source and the reader so that it is destroyed after them; its
    // destructor removes the folder.
    QTemporaryDir folder;
    // The download uses the signed-in user's own token, although another account uploaded the
    // file.
    HomeserverChatMedia media(QUrl(QString::fromStdString(hs->url())), repository->accessToken().value(), folder.path());
    ContactCardReader::Dependencies deps;
    deps.media = [&]() -> ChatMediaSource* { return &media; };
    ContactCardReader reader(std::move(deps));
    ASSERT_TRUE(ContactCardReader::isCard(*card));
    const auto cards = await(reader.read(*card));
    ASSERT_TRUE(cards.has_value());
    ASSERT_EQ(cards->size(), 2u);
    EXPECT_EQ((*cards)[0].name, "Ann Baker");
    EXPECT_EQ((*cards)[0].phones, QStringList{"+49 170 1234567"});
    EXPECT_EQ((*cards)[1].name, QString::fromUtf8("Jürgen Müller"));
    EXPECT_EQ((*cards)[1].emails, QStringList{"juergen@example.org"});
    // Both cards came out of a single download of the shared file.
    EXPECT_EQ(media.downloads, 1);

    EXPECT_TRUE(await(reader.wipe()));
    EXPECT_FALSE(reader.cached(*card).has_value());
    EXPECT_FALSE(reader.isCached(card->id()));
}

} // namespace
} // namespace pellum::test
