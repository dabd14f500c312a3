// The send side end to end: the chat service sends a text with a mention and a link, a
// picture and a voice note into a shared room; the stand-in core sends them to the
// homeserver stand-in for real, another account reads them there (and the picture's
// bytes), and its read receipt brings every echo to delivered.
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatSendSupport.h"
#include "services/chat/service/ChatSendPorts.h"
#include "services/chat/service/ChatSender.h"
#include "services/chat/service/ChatSync.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/RecordedVoiceNote.h"
#include "services/files/paths/PathLocation.h"
#include "tests/services/chat/ChatServiceFixture.h"

#include <httplib.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace pellum::test {
namespace {

using namespace chat;
using nlohmann::json;

// The picture's whole content: the test writes these bytes to dot.png, sends that file and
// compares bob's download with them byte for byte.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                              0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
                              0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

class ChatSendWalkthroughTest : public ChatServiceTest
{
protected:
    // The predicate never holds, so the event loop runs for the full 500 ms. Work still queued
    // when the last check passes gets that time before the base fixture takes its objects down.
    void TearDown() override
    {
        spinUntil([] { return false; }, std::chrono::milliseconds(500));
        ChatServiceTest::TearDown();
    }
    // Puts the bytes into a file in the test's own directory and returns its path. The QFile
    // closes as the function returns, so the content is on disk before a send reads it.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    //! The room's messages as \a as reads them, oldest first.
    std::vector<json> messages(const HomeserverProcess::Login& as, const std::string& roomId)
    {
        // With dir=b the server answers newest first, so inserting each match at the front turns
        // the list oldest first. The limit of 50 counts all events of the page, also the room's
        // state events that the filter then drops.
        const auto page = hs->call("GET", "/_matrix/client/v3/rooms/" + pathSegment(roomId) + "/messages?dir=b&limit=50", as);
        std::vector<json> out;
        for (const auto& e : page.at("chunk"))
            if (e.value("type", std::string()) == "m.room.message")
                out.insert(out.begin(), e);
        return out;
    }
    // Counts the rows this program stored for its own sends: the transaction id tells them from
    // events that only came in by sync.
    std::int64_t delivered(const std::string& roomId)
    {
        return count(app->connection(), "SELECT COUNT(*) FROM chat_events WHERE room_id = '" + roomId
                                            + "' AND send_status = 'delivered' AND transaction_id IS NOT NULL");
    }
};

TEST_F(ChatSendWalkthroughTest, ATextAPictureAndAVoiceNoteReachAnotherAccountAndEndDelivered)
{
    control.useHomeserverSync();
    await(repository->initialize(), std::chrono::seconds(20));
    const QString me = repository->userId().value();
    // Takes what stands between the leading @ and the colon: for @ann:host the colon is at 4, so
    // mid(1, 3) gives ann.
    const std::string localpart = me.mid(1, me.indexOf(':') - 1).toStdString();
    const auto bob = hs->user("bob", "Bob", "BOBDEV");
    const std::string roomId =
        hs->seedRoom({{"creator", localpart}, {"name", "Walk"}, {"members", {"bob"}}}).at("room_id").get<std::string>();
    buildService();
    ChatSendPorts ports;
    const QString root = dir.path() + QStringLiteral("/files");
    // The lambdas capture root by value, so the ports stay usable wherever the sender keeps them.
    ports.roomFolder = [root](const QString& id) { return files::ChatPaths([root] { return root; }).room(id).directory(); };
    ports.temporaryFolder = [root] { return root; };
    ports.systemTemporaryFolder = [root] { return root; };
    // The ports go in before initialize() and before the first send, so no attachment is handled
    // without its folders.
    service->sender().setSendPorts(ports);
    await(service->initialize(), std::chrono::seconds(20));
    ASSERT_EQ(service->sync().status(), ChatServiceStatus::connected);
    const QString room = QString::fromStdString(roomId);
    auto stored = await(service->queries().fetchRoom(room), std::chrono::seconds(20));
    // The room reaches the local store through sync, some time after the service reports
    // connected. This asks up to 100 more times, 100 ms apart, and the ASSERT below stops the test
    // before an empty optional is dereferenced.
    for (int i = 0; i < 100 && !stored; ++i) {
        spinUntil([] { return false; }, std::chrono::milliseconds(100));
        stored = await(service->queries().fetchRoom(room), std::chrono::seconds(20));
    }
    ASSERT_TRUE(stored.has_value()) << "the shared room did not sync";

    ChatSendTextOptions options;
    // The range is half open: "Hello " takes positions 0 to 5, @Bob takes 6 to 9, and 10 is one
    // past its end. A change to the text must move these numbers too.
    options.mentions = {{QStringLiteral("Bob"), 6, 10, QString::fromStdString(bob.userId)}};
    await(service->sender().sendText(*stored, QStringLiteral("Hello @Bob, see example.com"), options), std::chrono::seconds(20));
    const QByteArray png(reinterpret_cast<const char*>(kPng), sizeof kPng);
    const auto picture =
        std::make_shared<files::ImageFile>(write(QStringLiteral("dot.png"), png), QStringLiteral("dot.png"),
                                           files::ImageContainer::png, 1, 1);
    std::vector<double> progress;
    await(service->sender().sendAttachment(*stored, QStringLiteral("a dot"), picture,
                                  [&](const QString&, double f) { progress.push_back(f); }),
          std::chrono::seconds(30));
    files::RecordedVoiceNote note;
    // 4 bytes of OggS and 400 of filler make the 404 given as the note's size below.
    note.path = write(QStringLiteral("hello.ogg"), QByteArray("OggS") + QByteArray(400, 'o'));
    note.fileName = QStringLiteral("hello.ogg");
    note.duration = std::chrono::milliseconds(3100);
    note.size = 404;
    note.mimeType = QStringLiteral("audio/ogg; codecs=opus");
    note.waveform = {2, 8, 4};
    await(service->sender().sendVoiceNote(*stored, note), std::chrono::seconds(30));
    // Looks only at the last reported fraction: however many steps the upload reports, it has to
    // end at exactly 1.
    EXPECT_EQ(progress.back(), 1.0);

    std::vector<json> seen;
    // Each send was awaited before the next began, so the indexes used below follow the sending
    // order: 0 is the text, 1 the picture, 2 the voice note. Every round replaces the list instead
    // of adding to it.
    for (int i = 0; i < 100 && seen.size() < 3; ++i) {
        spinUntil([] { return false; }, std::chrono::milliseconds(100));
        seen = messages(bob, roomId);
    }
    ASSERT_EQ(seen.size(), 3u);
    const json& text = seen[0].at("content");
    EXPECT_EQ(text.at("msgtype"), "m.text");
    EXPECT_EQ(text.at("body"), "Hello @Bob, see example.com");
    const std::string html = text.value("formatted_body", std::string());
    // The HTML is searched for the two links instead of compared whole, so other markup may change
    // freely. The second link shows that the bare example.com of the text gained an https scheme.
    EXPECT_NE(html.find("https://matrix.to/#/" + bob.userId), std::string::npos) << html;
    EXPECT_NE(html.find("href=\"https://example.com\""), std::string::npos) << html;
    EXPECT_EQ(text.at("m.mentions").at("user_ids"), json::array({bob.userId}));

    const json& image = seen[1].at("content");
    EXPECT_EQ(image.at("msgtype"), "m.image");
    EXPECT_EQ(image.at("info").at("mimetype"), "image/png");
    const std::string uri = image.at("url").get<std::string>();
    httplib::Client client(hs->url());
    const auto media = client.Get("/_matrix/client/v1/media/download/" + uri.substr(6),
                                  httplib::Headers{{"Authorization", "Bearer " + bob.accessToken}});
    ASSERT_TRUE(media && media->status == 200);
    EXPECT_EQ(QByteArray::fromStdString(media->body), png);

    const json& voice = seen[2].at("content");
    EXPECT_EQ(voice.at("msgtype"), "m.audio");
    EXPECT_EQ(voice.at("info").at("duration"), 3100);
    // The duration stands in two places, in the general info block and in the audio extension, and
    // both must carry the 3100 ms of the recorded note.
    EXPECT_EQ(voice.at("org.matrix.msc1767.audio").at("duration"), 3100);
    EXPECT_EQ(voice.at("org.matrix.msc1767.audio").at("waveform"), json::array({2, 8, 4}));
    EXPECT_TRUE(voice.contains("org.matrix.msc3245.voice"));

    // Bob reads up to the voice note: every message before it has arrived.
    hs->call("POST", "/_matrix/client/v3/rooms/" + pathSegment(roomId) + "/receipt/m.read/"
                         + pathSegment(seen[2].at("event_id").get<std::string>()), bob);
    // The receipt has to travel back through sync and into the database, so this polls for up to
    // about 15 seconds. One receipt on the last message must move all three rows.
    for (int i = 0; i < 150 && delivered(roomId) < 3; ++i)
        spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(delivered(roomId), 3);
}

} // namespace
} // namespace pellum::test
