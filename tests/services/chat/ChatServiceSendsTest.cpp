// The chat service's sends against the stand-in core (its call log, replies scripted per
// call, its attachment encryption) and the homeserver stand-in's media repository. The
// rows and status moves the core would write are written here under the core's turn.
#include "corelink/NativeCoreFunctionId.h"
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "services/chat/api/MatrixApi.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomDataAccess.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/models/RoomSpec.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatSendSupport.h"
#include "services/chat/service/ChatSendPorts.h"
#include "services/chat/service/ChatSender.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/RecordedVoiceNote.h"
#include "services/files/paths/PathLocation.h"
#include "tests/corelink/CoreLinkFixture.h"
#include "tests/services/chat/ChatServiceFixture.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace pellum::test {
namespace {

using namespace chat;
using corelink::NativeCoreFunctionId;
using corelink::chat::SyncUpdate_Event;

// SetUp writes these three rooms for each test, and kSecret is the one marked encrypted. Two plain
// rooms are needed to show that a send held back in one room doesn't hold back another.
const std::string kPlain = "!plain:test.local";
const std::string kSecret = "!secret:test.local";
const std::string kOther = "!other:test.local";

// A one-pixel PNG.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                              0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
                              0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Lays out a sendMessage reply as one zero byte followed by the string. scriptTxn() uses it to
// choose the transaction id a send gets back from the core.
Bytes textReply(const std::string& value)
{
    return encoded([&](corelink::WireWriter& w) {
        w.writeU8(0);
        w.writeString(value);
    });
}

// Malformed text, or JSON that isn't an object, gives an empty object rather than an error. A bare
// "doesn't contain" check on the result would therefore pass on garbage, so pair it with a check
// for a key that must be there.
QJsonObject parsed(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Drives the sender between two recorders: the core's call log, read through sends(), and the port
// callbacks, which append to the vectors below. Nothing in the store changes status by itself. A
// test that needs a row writes it with echo() and advances it with move(), and only then can a
// timing or failure report appear.
class ChatServiceSendsTest : public ChatServiceTest
{
protected:
    // The order matters: the user id is dereferenced unchecked, so the repository is initialised
    // first. The folders exist before any port can write into them, and the ports are in place
    // before the service initialises.
    void SetUp() override
    {
        ChatServiceTest::SetUp();
        await(repository->initialize(), std::chrono::seconds(20));
        user = repository->userId()->toStdString();
        root = dir.path() + QStringLiteral("/files");
        QDir().mkpath(root + QStringLiteral("/tmp"));
        QDir().mkpath(root + QStringLiteral("/systmp"));
        buildService();
        service->sender().setSendPorts(ports());
        await(service->initialize(), std::chrono::seconds(20));
        room(kPlain, false);
        room(kSecret, true);
        room(kOther, false);
        // Drops what start-up logged, so that the exact call counts in the tests cover only their
        // own sends.
        control.clearCalls();
    }
    // The predicate below never holds, so the wait always lasts its full 500 ms.
    void TearDown() override
    {
        // Each send's watch reads its row without being awaited: let the last ones end
        // before the store goes.
        spinUntil([] { return false; }, std::chrono::milliseconds(500));
        ChatServiceTest::TearDown();
    }

    // Builds ports that record instead of acting. The callbacks capture this and append to the
    // fixture's vectors, and the media ports run no encoder: they log their arguments and finish
    // at once with whatever scriptMedia() set.
    ChatSendPorts ports()
    {
        ChatSendPorts p;
        p.recordTiming = [this](const QString& name, std::chrono::milliseconds ms) { timings.emplace_back(name, ms); };
        p.sendFailed = [this](const ChatSendPorts::Failure& f) { failures.push_back(f); };
        p.autoResent = [this](int count, std::chrono::milliseconds) { resent.push_back(count); };
        p.countAction = [this](const QString& action) { actions << action; };
        p.imageCompress = [this](QString input, QString output, int quality, int w, int h) {
            compressed.push_back({input, output, quality, w, h});
            return Future<int>::ready(writeScripted(output));
        };
        // Video and audio calls take no quality or size, so their log entries hold zeros in those
        // places.
        p.videoCompress = [this](QString input, QString output) {
            compressed.push_back({input, output, 0, 0, 0});
            return Future<int>::ready(writeScripted(output));
        };
        p.audioRemux = [this](QString input, QString output) {
            compressed.push_back({input, output, 0, 0, 0});
            return Future<int>::ready(writeScripted(output));
        };
        // Decides what a re-encoded file is taken for, by the path's ending alone: ".mp4" becomes
        // a 2 second 320x240 video, anything else a 640x480 JPEG. The bytes are never looked at,
        // which is why tests can script filler such as 40 times 'j'.
        p.fileFromPath = [](QString path, QString name) -> Future<std::shared_ptr<files::AppFile>> {
            if (path.endsWith(QLatin1String(".mp4")))
                return Future<std::shared_ptr<files::AppFile>>::ready(std::make_shared<files::VideoFile>(
                    path, name, files::VideoContainer::mp4, 320, 240, std::chrono::seconds(2)));
            return Future<std::shared_ptr<files::AppFile>>::ready(
                std::make_shared<files::ImageFile>(path, name, files::ImageContainer::jpg, 640, 480));
        };
        // Goes through ChatPaths with root as the base. The tests expect "!plain:test.local" to
        // land in root + "/chat/plain/".
        p.roomFolder = [this](const QString& roomId) {
            return files::ChatPaths([this] { return root; }).room(roomId).directory();
        };
        // The two temporary folders are kept apart from each other and from the room folders, so
        // temporaryFiles() can tell a leftover copy from a stored attachment.
        p.temporaryFolder = [this] { return root + QStringLiteral("/tmp"); };
        p.systemTemporaryFolder = [this] { return root + QStringLiteral("/systmp"); };
        return p;
    }

    //! The next media call answers \a code and writes \a bytes (none: no file).
    void scriptMedia(int code, std::optional<QByteArray> bytes)
    {
        // The pair isn't used up by a call. It stays in force for each later media call until it
        // is set again, so a test with several sends must script anew when the outcome should
        // change.
        mediaCode = code;
        mediaBytes = std::move(bytes);
    }
    // The file and the code are independent, which allows a failure code with a partial file or a
    // success code with no file. No value writes nothing, while an empty array still creates a
    // zero-length file. The file is closed at the end of the inner block, before the caller sees
    // the code.
    int writeScripted(const QString& output)
    {
        if (mediaBytes) {
            QFile f(output);
            f.open(QIODevice::WriteOnly);
            f.write(*mediaBytes);
        }
        return mediaCode;
    }

    // Writes the optional spec row first and then the room that refers to it as "spec-" plus the
    // room id; without a spec the reference is NULL. Both arguments are pasted between single
    // quotes in the SQL, so neither may contain one. The unread count of 7 is there to be found
    // unchanged after a send.
    void room(const std::string& id, bool encrypted, const std::string& spec = {})
    {
        if (!spec.empty())
            coreWrites("INSERT OR REPLACE INTO chat_room_specs (id, content) VALUES ('spec-" + id + "', '" + spec + "')");
        coreWrites("INSERT INTO chat_rooms (room_id, type, membership_state, last_activity, is_pinned, name, is_encrypted, "
                   "unread_count, room_spec_id) VALUES ('" + id + "', 'group', 'join', 0, 0, 'R', "
                   + (encrypted ? "1" : "0") + ", 7, " + (spec.empty() ? "NULL" : "'spec-" + id + "'") + ")");
    }
    // Reads the room as the service sees it. If the store has no such row, the caller gets a bare
    // ChatRoom with just the id, not an error.
    ChatRoom chatRoom(const std::string& id)
    {
        auto found = await(service->queries().fetchRoom(QString::fromStdString(id)), std::chrono::seconds(10));
        return found ? *found : ChatRoom(QString::fromStdString(id));
    }
    //! An echo row of a text as the core writes it.
    void echo(const std::string& id, const std::string& roomId, const char* status, qint64 ts,
              const std::string& txn = {})
    {
        // Without a transaction id the row's own id serves for both, the state of an echo the
        // homeserver hasn't named yet: echo("b-1", ...) has id and transaction_id "b-1". A test
        // that needs a named event passes both, as in "$done" with "t-done". The sender is always
        // the signed-in user.
        coreWrites("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status, "
                   "transaction_id) VALUES ('" + id + "', '" + roomId + "', '" + user + "', 'body " + id + "', 'text', "
                   + std::to_string(ts) + ", '" + status + "', '" + (txn.empty() ? id : txn) + "')");
    }
    //! The core moves \a txn's row to \a status (and to \a eventId) and says so.
    void move(const std::string& roomId, const std::string& txn, const std::string& eventId, const char* status,
              const char* error = nullptr)
    {
        // The row is found by transaction id because the event id is what changes here. Leaving
        // out the error writes NULL, which clears one left by an earlier move.
        coreWrites("UPDATE chat_events SET id = '" + eventId + "', send_status = '" + status + "', send_error = "
                   + (error ? "'" + std::string(error) + "'" : "NULL") + " WHERE transaction_id = '" + txn + "'");
        // The announcement follows the write and names the new event id; announced earlier, the
        // row could still be read in its old state.
        control.pushItem(syncItem(SyncUpdate_Event{roomId, eventId}));
        settle();
        // This wait always takes the full 400 ms. It gives the send's watch time to read the row
        // and report before the caller makes its checks.
        spinUntil([] { return false; }, std::chrono::milliseconds(400));
    }
    // Sets the transaction id the core answers the send with. The test writes its echo row under
    // the same id, and that match is what ties later status moves to this send.
    void scriptTxn(const std::string& txn)
    {
        control.scriptReply(static_cast<int32_t>(NativeCoreFunctionId::SendMessage), textReply(txn));
    }
    // Arguments are logged as text, with "null" for an absent one. The tests index them as 0 room,
    // 1 body, 2 segments, 3 content type, 4 replied-to event, 5 edited event, 6 transaction id, 7
    // link previews, 8 media, 9 extra content.
    std::vector<StandInControl::LoggedCall> sends() const { return coreCalls("sendMessage"); }
    // Each call rewrites the same pic.png. The file object closes as the function returns, so the
    // bytes are on disk before the caller uses the path.
    std::string pngPath()
    {
        const QString path = dir.path() + QStringLiteral("/pic.png");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(kPng), sizeof kPng);
        return path.toStdString();
    }
    // The name is separate from the path, so a test can offer a hostile or odd file name such as
    // "../x" while the bytes still come from pic.png.
    std::shared_ptr<files::AppFile> png(const QString& name = QStringLiteral("pic.png"))
    {
        return std::make_shared<files::ImageFile>(QString::fromStdString(pngPath()), name, files::ImageContainer::png, 1, 1);
    }
    // Looks the row up by the id that survives a move, so it works both before and after the event
    // gets its homeserver id.
    std::optional<ChatEvent> byTxn(const QString& txn)
    {
        return await(local->events().getByTransactionId(txn), std::chrono::seconds(10));
    }
    //! The one local echo of \a roomId the service wrote.
    std::optional<ChatEvent> echoOf(const std::string& roomId)
    {
        // Only pending and failed rows are searched, so an echo that has gone on to sent or
        // delivered is no longer found. The first match in the room wins, which is why callers
        // keep to one unsent row per room.
        auto rows = await(local->events().getPendingAndFailed(), std::chrono::seconds(10));
        for (auto& r : rows)
            if (r.roomId() == QString::fromStdString(roomId))
                return r;
        return std::nullopt;
    }
    int timingsNamed(const char* name) const
    {
        int n = 0;
        for (const auto& t : timings)
            n += t.first == QLatin1String(name) ? 1 : 0;
        return n;
    }
    // Counts refused uploads too: an upload answered with 413 and its retry make two entries.
    std::vector<nlohmann::json> uploads() { return requestsTo("/_matrix/media/v3/upload"); }

    // One call to a media port. The last three values are meaningful for images only.
    struct Compressed
    {
        QString input, output;
        int quality, w, h;
    };
    // Read once in SetUp. Rows written by echo() carry it as the sender.
    std::string user;
    QString root;
    std::vector<std::pair<QString, std::chrono::milliseconds>> timings;
    std::vector<ChatSendPorts::Failure> failures;
    std::vector<int> resent;
    QStringList actions;
    std::vector<Compressed> compressed;
    // Result code of the media ports; the default pairs success with no output file, so a test
    // that needs a re-encode must script one.
    int mediaCode = 0;
    std::optional<QByteArray> mediaBytes;
    // Captures log output, for the case where a fallback leaves a warning as its only direct sign.
    LogCapture logs;
};

// Compares the whole argument list at once, so a swapped or added argument fails here even if no
// other test looks at it.
TEST_F(ChatServiceSendsTest, ATextReachesTheCoreWithEveryArgumentInOrder)
{
    const ChatLinkPreview::Fields previewFields{QStringLiteral("https://example.com"), QStringLiteral("Ex"), {}, {}, {}, {}};
    ChatSendTextOptions options;
    // The range is half open: in "hi @Bo see example.com" characters 3, 4 and 5 are "@Bo", and 6
    // is the following space.
    options.mentions = {{QStringLiteral("Bo"), 3, 6, QStringLiteral("@bo:test.local")}};
    options.replyToEventId = QStringLiteral("$earlier");
    options.linkPreview = std::make_shared<ChatLinkPreview>(previewFields);
    await(service->sender().sendText(chatRoom(kPlain), QStringLiteral("hi @Bo see example.com"), options), std::chrono::seconds(10));
    const auto calls = sends();
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<std::string> expected = {
        kPlain,
        "hi @Bo see example.com",
        "[{text: hi , mentionUserId: null, linkHref: null}, {text: @Bo, mentionUserId: @bo:test.local, linkHref: null}, "
        "{text:  see , mentionUserId: null, linkHref: null}, {text: example.com, mentionUserId: null, linkHref: "
        "https://example.com}]",
        "text",
        "$earlier",
        "null",
        "null",
        R"([{"matched_url":"https://example.com","og:title":"Ex"}])",
        "null",
        "null"};
    EXPECT_EQ(calls[0].args, expected);
}

// The row makes the same jump to delivered that yields two timings for an ordinary text in
// StatusMovesBecomeTimingsOrOneFailureReport. The empty lists at the end therefore show that the
// edit isn't followed, not that nothing happened.
TEST_F(ChatServiceSendsTest, AnEditNamesTheEditedMessageAndIsNeitherWatchedNorTimed)
{
    scriptTxn("edit-1");
    ChatSendTextOptions options;
    options.editOriginalEventId = QStringLiteral("$orig");
    await(service->sender().sendText(chatRoom(kPlain), QStringLiteral("fixed"), options), std::chrono::seconds(10));
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(sends()[0].args[5], "$orig");
    EXPECT_EQ(sends()[0].args[2], "[]");
    echo("edit-1", kPlain, "pending", 1000);
    move(kPlain, "edit-1", "$e1", "delivered");
    EXPECT_TRUE(timings.empty());
    EXPECT_TRUE(failures.empty());
}

TEST_F(ChatServiceSendsTest, NoSignedInUserSendsNothing)
{
    // The rebuilt repository isn't initialised again, so it has no signed-in user when the new
    // service asks for one.
    buildRepository();
    buildService();
    const auto sent = service->sender().sendText(ChatRoom(QString::fromStdString(kPlain)), QStringLiteral("hi"), {});
    spinUntil([&] { return sent.isReady(); });
    ASSERT_TRUE(sent.hasError());
    // The stored error is thrown anew by each result() call, so the type and then the exact text
    // can be checked on the same future.
    EXPECT_THROW(sent.result(), StateError);
    try {
        sent.result();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Missing user id for sending message");
    }
    EXPECT_TRUE(sends().empty());
}

// Each case sends one text and then walks its row through the listed statuses. The totals show
// that a jump straight to delivered still reports "sent" once, that bridging adds no report of its
// own, and that a failure's stage depends on whether "sent" came before it.
TEST_F(ChatServiceSendsTest, StatusMovesBecomeTimingsOrOneFailureReport)
{
    // Counts are totals after all moves of the case. A null stage means that no failure may be
    // reported at all.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> moves; // status, error
        int sent, delivered;
        const char* stage;     // none: no failure
        const char* errorType;
    };
    const std::vector<Case> cases = {
        {"sent then delivered", {{"sent", nullptr}, {"delivered", nullptr}}, 1, 1, nullptr, nullptr},
        {"straight to delivered", {{"delivered", nullptr}}, 1, 1, nullptr, nullptr},
        {"bridging, sent, delivered", {{"bridging", nullptr}, {"sent", nullptr}, {"delivered", nullptr}}, 1, 1, nullptr,
         nullptr},
        {"failed after sent", {{"sent", nullptr}, {"failed", "FAIL_PERMANENT: blocked"}}, 1, 0, "bridge",
         "bridge_permanent"},
        {"failed before", {{"failed", "Timed out"}}, 0, 0, "server", "network"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The recorders are shared by the whole loop, so leftovers from the case before would
        // spoil the exact counts.
        timings.clear();
        failures.clear();
        // A new id for each case (txn-1, txn-2, ...) keeps a watch left over from an earlier case
        // from matching this one's row.
        const std::string txn = "txn-" + std::to_string(++n);
        scriptTxn(txn);
        // The row is in the store before the send, so the watch that starts on the reply's
        // transaction id finds it.
        echo(txn, kPlain, "pending", 1000 + n);
        await(service->sender().sendText(chatRoom(kPlain), QStringLiteral("hello"), {}), std::chrono::seconds(10));
        // Lets the send's watch get going before the first status move.
        settle();
        const std::string eventId = "$ev" + std::to_string(n);
        // The first move renames the row from the transaction id to eventId; the later ones repeat
        // that id and change only status and error.
        for (const auto& [status, error] : c.moves)
            move(kPlain, txn, eventId, status, error);
        EXPECT_EQ(timingsNamed("sent"), c.sent) << c.what;
        EXPECT_EQ(timingsNamed("delivered"), c.delivered) << c.what;
        if (c.stage) {
            // Exactly one report is allowed. After "sent", the text "FAIL_PERMANENT: blocked"
            // gives stage "bridge" and type "bridge_permanent"; with no "sent" before it, "Timed
            // out" gives "server" and "network".
            ASSERT_EQ(failures.size(), 1u) << c.what;
            EXPECT_EQ(failures[0].stage, QLatin1String(c.stage)) << c.what;
            EXPECT_EQ(failures[0].errorType, QLatin1String(c.errorType)) << c.what;
            EXPECT_EQ(failures[0].messageType, QStringLiteral("text")) << c.what;
            EXPECT_FALSE(failures[0].isRetry) << c.what;
        } else {
            EXPECT_TRUE(failures.empty()) << c.what;
        }
    }
}

TEST_F(ChatServiceSendsTest, TimingsRunFromTheSendsStartOnTheClock)
{
    scriptTxn("t-clock");
    echo("t-clock", kPlain, "pending", 1000);
    await(service->sender().sendText(chatRoom(kPlain), QStringLiteral("hello"), {}), std::chrono::seconds(10));
    settle();
    // Time is moved by hand between the status moves, so the real waits inside move() don't count.
    // Both figures run from the start of the send: 1200 ms for sent, and 1200 + 800 = 2000 ms for
    // delivered.
    clock->advance(std::chrono::milliseconds(1200));
    move(kPlain, "t-clock", "$c1", "sent");
    clock->advance(std::chrono::milliseconds(800));
    move(kPlain, "t-clock", "$c1", "delivered");
    ASSERT_EQ(timings.size(), 2u);
    EXPECT_EQ(timings[0], std::make_pair(QStringLiteral("sent"), std::chrono::milliseconds(1200)));
    EXPECT_EQ(timings[1], std::make_pair(QStringLiteral("delivered"), std::chrono::milliseconds(2000)));
}

TEST_F(ChatServiceSendsTest, AFailingSendFailsOnlyItsCallerAndTheRoomKeepsItsOrder)
{
    // One scripted reply serves one call: the first send gets the refusal and the second the
    // core's ordinary answer.
    control.scriptReply(static_cast<int32_t>(NativeCoreFunctionId::SendMessage), errorReply("send_failed: M_FORBIDDEN"));
    // Both sends are started before either is awaited, so the second is queued behind one that
    // fails. It must still run, and after the first.
    const auto first = service->sender().sendText(chatRoom(kPlain), QStringLiteral("one"), {});
    const auto second = service->sender().sendText(chatRoom(kPlain), QStringLiteral("two"), {});
    spinUntil([&] { return first.isReady() && second.isReady(); }, std::chrono::seconds(10));
    EXPECT_TRUE(first.hasError());
    EXPECT_FALSE(second.hasError());
    const auto calls = sends();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args[1], "one");
    EXPECT_EQ(calls[1].args[1], "two");
    EXPECT_TRUE(failures.empty()) << "the core owns the row of a refused send";
}

TEST_F(ChatServiceSendsTest, ATextWaitsForAnAttachmentWhoseUploadIsSlow)
{
    // The 1500 ms delay has to outlast the text sent to the other room, or the check that the
    // first room's text is still waiting would prove nothing.
    script({{"method", "POST"}, {"path", "/_matrix/media/v3/upload"}, {"delay_ms", 1500}});
    const auto attachment = service->sender().sendAttachment(chatRoom(kPlain), QStringLiteral("look"), png());
    const auto text = service->sender().sendText(chatRoom(kPlain), QStringLiteral("after"), {});
    const auto elsewhere = service->sender().sendText(chatRoom(kOther), QStringLiteral("other room"), {});
    // Awaited first on purpose: that it finishes while the upload is still held shows that each
    // room has its own queue.
    await(elsewhere, std::chrono::seconds(10));
    EXPECT_FALSE(text.isReady()) << "the room's queue holds the text behind the upload";
    await(attachment, std::chrono::seconds(20));
    await(text, std::chrono::seconds(10));
    const auto calls = sends();
    ASSERT_EQ(calls.size(), 3u);
    // The log shows the order of handing over to the core, not of calling the sender: the other
    // room's text, then the image once it is uploaded, then the text queued behind it.
    EXPECT_EQ(calls[0].args[1], "other room");
    EXPECT_EQ(calls[1].args[3], "image");
    EXPECT_EQ(calls[2].args[1], "after");
}

TEST_F(ChatServiceSendsTest, AnAttachmentIsEchoedBeforeItsUploadAndHandedOverUnderItsTransactionId)
{
    // The progress callback holds this by reference, so it must outlive the send, which is awaited
    // further down.
    std::vector<std::pair<QString, double>> progress;
    std::optional<ChatEvent> seenDuringUpload;
    // The delay opens a window in which the echo can be read while the upload is still running.
    script({{"method", "POST"}, {"path", "/_matrix/media/v3/upload"}, {"delay_ms", 500}, {"status", 0}});
    const auto sent = service->sender().sendAttachment(chatRoom(kPlain), QStringLiteral("caption"), png(),
                                              [&](const QString& txn, double f) { progress.emplace_back(txn, f); });
    spinUntil([&] { return echoOf(kPlain).has_value(); }, std::chrono::seconds(10));
    seenDuringUpload = echoOf(kPlain);
    await(sent, std::chrono::seconds(20));
    ASSERT_TRUE(seenDuringUpload.has_value());
    const ChatEvent& e = *seenDuringUpload;
    // Until the homeserver names the event, the echo's id and its transaction id are the same
    // value. The stored file name, the room's latest event, the progress calls and the core call
    // are all checked against it.
    const QString txn = e.id();
    EXPECT_EQ(e.transactionId(), txn);
    EXPECT_EQ(e.sendStatus(), ChatSendStatus::pending);
    EXPECT_EQ(e.contentType(), ChatContentType::image);
    EXPECT_EQ(e.content(), QStringLiteral("caption"));
    // The expected name is the local part of the user id: "@bo:test.local" would give "bo".
    EXPECT_EQ(e.senderName(), repository->userId()->mid(1).section(QLatin1Char(':'), 0, 0));
    // The echo is written before there is a content URI, so a view has only the local copy to show
    // at this point.
    EXPECT_FALSE(e.mediaUrl().has_value());
    EXPECT_EQ(e.metadata().value(QLatin1String("mimeType")).toString(), QStringLiteral("image/png"));
    const QString localPath = e.metadata().value(QLatin1String("localPath")).toString();
    // The picked file is copied into the room's folder under the transaction id, an underscore and
    // its name, so equal names from two sends don't collide.
    EXPECT_EQ(localPath, root + QStringLiteral("/chat/plain/") + txn + QStringLiteral("_pic.png"));
    EXPECT_TRUE(QFile::exists(localPath));
    ASSERT_TRUE(e.mediaInfo());
    EXPECT_EQ(e.mediaInfo()->fileName(), QStringLiteral("pic.png"));

    const auto roomRow = await(local->rooms().getChatRoom(QString::fromStdString(kPlain)));
    ASSERT_TRUE(roomRow.has_value());
    EXPECT_EQ(roomRow->latestEventId(), txn);
    EXPECT_EQ(roomRow->unreadCount(), 7) << "the bump writes only its three columns";

    const auto calls = sends();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[1], "caption");
    EXPECT_EQ(calls[0].args[3], "image");
    EXPECT_EQ(calls[0].args[6], txn.toStdString());
    EXPECT_NE(calls[0].args[8].find("url: mxc://"), std::string::npos);
    EXPECT_NE(calls[0].args[8].find("fileJson: null"), std::string::npos) << "a plain room sends no key";
    ASSERT_FALSE(progress.empty());
    // Progress opens with 0.0 and closes with 1.0, and carries the transaction id, so a caller can
    // match it to the echo.
    EXPECT_EQ(progress.front(), std::make_pair(txn, 0.0));
    EXPECT_EQ(progress.back(), std::make_pair(txn, 1.0));
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploads()[0]["body_size"], sizeof kPng);
}

// Three things have to agree: the bytes on the homeserver aren't the picture's, the core gets the
// key next to the URI, and both name the same upload.
TEST_F(ChatServiceSendsTest, AnEncryptedRoomUploadsCiphertextAndSendsTheKeyWithTheUri)
{
    await(service->sender().sendAttachment(chatRoom(kSecret), QString(), png()), std::chrono::seconds(20));
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploads()[0]["headers"]["Content-Type"], "image/png");
    const auto uri = coreCalls("sendMessage")[0].args[8];
    // Argument 8 is flat text of the form {url: ..., infoJson: ..., fileJson: ...}. The 5 skips
    // "url: ", and the value then runs up to the next comma.
    const auto urlStart = uri.find("url: ") + 5;
    const QString contentUri = QString::fromStdString(uri.substr(urlStart, uri.find(',', urlStart) - urlStart));
    const auto uploaded = await(repository->api().fetchDownload(repository->api().downloadMedia(contentUri)),
                                std::chrono::seconds(10));
    // The encryption used here keeps the length, so the size can't tell ciphertext from plaintext.
    // The comparison of the bytes below does that.
    EXPECT_EQ(uploaded.size(), qsizetype(sizeof kPng));
    EXPECT_NE(uploaded, QByteArray(reinterpret_cast<const char*>(kPng), sizeof kPng));
    const auto fileStart = uri.find("fileJson: ") + 10;
    // The 10 above skips "fileJson: ". As that field comes last, taking one character off the end
    // removes the closing brace of the outer text and leaves the JSON whole.
    const auto file = parsed(uri.substr(fileStart, uri.size() - fileStart - 1));
    EXPECT_EQ(file.value(QLatin1String("url")).toString(), contentUri);
    EXPECT_TRUE(file.contains(QLatin1String("key")));
    EXPECT_EQ(coreCalls("encryptAttachmentBytes").size(), 1u);
}

TEST_F(ChatServiceSendsTest, ARoomThatIsNotStoredFailsTheSendInsteadOfUploadingInTheClear)
{
    const std::string unknown = "!unknown:test.local";
    std::vector<double> progress;
    // The room object is built from the id alone and has no row in the store, so there is nothing
    // to read its encryption setting from. The send must stop there instead of treating the room
    // as plain.
    const auto sent = service->sender().sendAttachment(ChatRoom(QString::fromStdString(unknown)), QString(), png(),
                                              [&](const QString&, double f) { progress.push_back(f); });
    spinUntil([&] { return sent.isReady(); }, std::chrono::seconds(10));
    ASSERT_TRUE(sent.hasError());
    EXPECT_TRUE(uploads().empty());
    EXPECT_TRUE(sends().empty());
    // The echo was written before the failure and stays behind as failed, so the user can still
    // see the message.
    const auto e = echoOf(unknown);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->sendStatus(), ChatSendStatus::failed);
    // Progress ends at 1.0 on failure as well, so an indicator driven by it doesn't hang.
    EXPECT_EQ(progress.back(), 1.0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].stage, QStringLiteral("upload"));
}

TEST_F(ChatServiceSendsTest, AFailedUploadLeavesAFailedEchoThatARetrySendsUnderTheSameId)
{
    // Only the first upload gets the 413. The retry at the end meets the ordinary answer and goes
    // through.
    script({{"method", "POST"}, {"path", "/_matrix/media/v3/upload"}, {"status", 413},
            {"body", {{"errcode", "M_TOO_LARGE"}, {"error", "too large"}}}});
    std::vector<double> progress;
    // The name tries to climb out of the folder. Only its last part is kept, so the stored file
    // ends in "_x" inside the room's folder.
    const auto sent = service->sender().sendAttachment(chatRoom(kPlain), QString(), png(QStringLiteral("../x")),
                                              [&](const QString&, double f) { progress.push_back(f); });
    spinUntil([&] { return sent.isReady(); }, std::chrono::seconds(10));
    ASSERT_TRUE(sent.hasError());
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(progress.back(), 1.0);
    const auto failed = echoOf(kPlain);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->sendStatus(), ChatSendStatus::failed);
    ASSERT_TRUE(failed->sendError().has_value());
    // The homeserver's error code is kept in the row's error text, while the failure report
    // carries the shorter type "too_large".
    EXPECT_TRUE(failed->sendError()->contains(QLatin1String("M_TOO_LARGE")));
    const QString localPath = failed->metadata().value(QLatin1String("localPath")).toString();
    EXPECT_EQ(localPath, root + QStringLiteral("/chat/plain/") + failed->id() + QStringLiteral("_x"));
    EXPECT_TRUE(QFile::exists(localPath));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].stage, QStringLiteral("upload"));
    EXPECT_EQ(failures[0].errorType, QStringLiteral("too_large"));
    EXPECT_EQ(failures[0].messageType, QStringLiteral("image"));

    // The retry works from the stored echo, not from the picked file object. It uploads again,
    // which makes two uploads in all, but reaches the core once and under the echo's id, so no
    // second row appears for the same message.
    await(service->sender().retrySendMessage(*failed), std::chrono::seconds(20));
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(sends()[0].args[6], failed->id().toStdString());
    EXPECT_NE(sends()[0].args[8].find("url: mxc://"), std::string::npos);
    EXPECT_EQ(uploads().size(), 2u);
}

TEST_F(ChatServiceSendsTest, ARetryOfADeliveredMessageDoesNothingAndAManualRetryIsMarked)
{
    echo("$done", kPlain, "delivered", 1000, "t-done");
    auto done = await(local->events().getByTransactionId(QStringLiteral("t-done")));
    ASSERT_TRUE(done.has_value());
    // The row is already delivered, so the retry finishes without an error and without a call to
    // the core.
    await(service->sender().retrySendMessage(*done));
    EXPECT_TRUE(sends().empty());

    echo("t-failed", kPlain, "failed", 2000);
    auto failed = byTxn(QStringLiteral("t-failed"));
    ASSERT_TRUE(failed.has_value());
    // The core puts a re-sent echo back to pending as it takes it.
    coreWrites("UPDATE chat_events SET send_status = 'pending' WHERE id = 't-failed'");
    // The copy passed in still says failed, although the store has moved on to pending. The retry
    // is decided for the message the caller holds.
    await(service->sender().retrySendMessage(*failed), std::chrono::seconds(10));
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(sends()[0].args[6], "t-failed");
    EXPECT_EQ(sends()[0].args[2], "[]") << "a re-send passes no segments";
    // The id stays the same because a message that fails here never gets a homeserver id. The
    // report must show a retry made by hand: isRetry set, isAutoRetry not.
    move(kPlain, "t-failed", "t-failed", "failed", "nope");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].isRetry);
    EXPECT_FALSE(failures[0].isAutoRetry);
}

TEST_F(ChatServiceSendsTest, ASyncStartResendsEchoesInOrderAndNeverHomeserverEvents)
{
    // The rows are written out of order, so b-1 (1000) before b-2 (2000) can only come from
    // sorting by time. "$real" is the oldest and also failed, yet must stay out because its id
    // comes from the homeserver.
    echo("b-2", kPlain, "failed", 2000);
    echo("b-1", kPlain, "pending", 1000);
    echo("$real", kPlain, "failed", 500);
    echo("a-1", kOther, "pending", 3000);
    service->sender().resumeOutstandingSends();
    spinUntil([&] { return sends().size() >= 3; }, std::chrono::seconds(10));
    // Reaching three calls isn't enough; this pause gives a wrong fourth one time to show up
    // before the exact count.
    settle();
    const auto calls = sends();
    ASSERT_EQ(calls.size(), 3u);
    std::vector<std::string> plainOrder;
    for (const auto& c : calls) {
        EXPECT_NE(c.args[6], "$real");
        // Order is compared within one room only, since a-1 belongs to another room's queue and
        // may fall anywhere between the two.
        if (c.args[0] == kPlain)
            plainOrder.push_back(c.args[6]);
    }
    EXPECT_EQ(plainOrder, (std::vector<std::string>{"b-1", "b-2"}));
    // The resend is reported once for both rooms together: b-1, b-2 and a-1 make 3.
    EXPECT_EQ(resent, std::vector<int>{3});
    move(kPlain, "b-1", "b-1", "failed", "again");
    ASSERT_FALSE(failures.empty());
    // A failure after an automatic resend carries both flags, whereas a retry by hand sets only
    // isRetry.
    for (const auto& f : failures) {
        EXPECT_TRUE(f.isAutoRetry);
        EXPECT_TRUE(f.isRetry);
    }
}

TEST_F(ChatServiceSendsTest, AReactionTogglesAndTheRoomsLimitRemovesTheOldest)
{
    ChatEvent::Fields f;
    f.id = QStringLiteral("$target");
    f.roomId = QString::fromStdString(kPlain);
    f.senderId = QStringLiteral("@bo:test.local");
    f.serverTs = QDateTime::currentDateTimeUtc();
    const QString self = QString::fromStdString(user);
    // Takes the room and the target id from f by reference, so those fields must be set before the
    // first call. All reactions made here belong to the signed-in user.
    const auto reaction = [&](const char* id, const char* key, qint64 ts, ChatSendStatus status = ChatSendStatus::sent) {
        return ChatReaction{QString::fromLatin1(id), f.roomId, f.id, self, QString::fromUtf8(key),
                            QDateTime::fromMSecsSinceEpoch(ts, Qt::UTC), status, nullptr};
    };
    // The stored thumbs-up has a trailing space and the one sent below has none, so toggling works
    // only if the keys are compared without it. The newer reaction is listed first, so picking the
    // oldest can't rely on list order.
    f.reactions = QList<ChatReaction>{reaction("$r2", "👍 ", 2000), reaction("$r1", "🎉", 1000)};
    const ChatEvent target(f);

    await(service->sender().sendReaction(chatRoom(kPlain), QStringLiteral("👍"), target), std::chrono::seconds(10));
    ASSERT_EQ(coreCalls("redactEvent").size(), 1u);
    EXPECT_EQ(coreCalls("redactEvent")[0].args, (std::vector<std::string>{kPlain, "$r2"}));
    EXPECT_TRUE(coreCalls("sendReaction").empty());
    EXPECT_EQ(actions, QStringList{QStringLiteral("reactionRemoved")});

    control.clearCalls();
    actions.clear();
    // The spec allows one reaction. The target already carries two of the user's own, $r1 at 1000
    // and $r2 at 2000; adding a third takes back just $r1 and then sends the new one.
    room("!limited:test.local", false,
         R"({"id":"one","reaction_count":1,"file":{},"formatting":{},"reaction":2})");
    await(service->sender().sendReaction(chatRoom("!limited:test.local"), QStringLiteral("❤"), target), std::chrono::seconds(10));
    ASSERT_EQ(coreCalls("redactEvent").size(), 1u);
    EXPECT_EQ(coreCalls("redactEvent")[0].args[1], "$r1") << "the oldest own reaction goes first";
    ASSERT_EQ(coreCalls("sendReaction").size(), 1u);
    EXPECT_EQ(coreCalls("sendReaction")[0].args, (std::vector<std::string>{"!limited:test.local", "$target", "❤"}));
    EXPECT_EQ(actions, QStringList{QStringLiteral("reactionAdded")});

    control.scriptReply(static_cast<int32_t>(NativeCoreFunctionId::SendReaction), errorReply("send_failed: no"));
    const auto refused = service->sender().sendReaction(chatRoom(kPlain), QStringLiteral("🙂"), target);
    spinUntil([&] { return refused.isReady(); });
    EXPECT_TRUE(refused.hasError());
    // The list wasn't cleared after the previous step, so only its last entry belongs to the
    // refused reaction.
    EXPECT_EQ(actions.last(), QStringLiteral("actionFailed"));
}

// The source event has a reply parent, a media URI and a link in its caption. The forward must
// drop the first, pass on the second without an upload, and work out the segments for the third
// again.
TEST_F(ChatServiceSendsTest, AForwardReusesTheContentUriAndCarriesNoReply)
{
    ChatEvent::Fields f;
    f.id = QStringLiteral("$photo");
    f.roomId = QString::fromStdString(kPlain);
    f.senderId = QStringLiteral("@bo:test.local");
    f.content = QStringLiteral("see example.com");
    f.contentType = ChatContentType::image;
    f.replyToEventId = QStringLiteral("$parent");
    f.mediaUrl = QStringLiteral("mxc://test.local/abc");
    f.mediaInfo = ChatEvent::deserializeMediaInfo(ChatContentType::image,
                                                  QJsonObject{{QStringLiteral("mimetype"), QStringLiteral("image/png")}});
    await(service->sender().forwardEvent(chatRoom(kOther), ChatEvent(f)), std::chrono::seconds(10));
    ASSERT_EQ(sends().size(), 1u);
    const auto calls = sends();
    const auto& args = calls[0].args;
    EXPECT_EQ(args[0], kOther);
    EXPECT_EQ(args[3], "image");
    EXPECT_EQ(args[4], "null");
    EXPECT_NE(args[2].find("linkHref: https://example.com"), std::string::npos);
    // The source is an unencrypted image, so there is no key to pass on. The media info comes
    // through the round trip with the same single field.
    EXPECT_EQ(args[8], R"({url: mxc://test.local/abc, infoJson: {"mimetype":"image/png"}, fileJson: null})");
    EXPECT_TRUE(uploads().empty());
}

TEST_F(ChatServiceSendsTest, UpdateEventWritesOnlyTheChangedColumns)
{
    echo("$kept", kPlain, "sent", 1000, "t-kept");
    // This copy still says "sent" after the core has moved the row to delivered. A write of the
    // whole event would put the old status back.
    const auto before = byTxn(QStringLiteral("t-kept"));
    ASSERT_TRUE(before.has_value());
    // The core moves the row on meanwhile; the view's copy is stale.
    coreWrites("UPDATE chat_events SET send_status = 'delivered' WHERE id = '$kept'");
    QJsonObject metadata{{QStringLiteral("localPath"), root + QStringLiteral("/chat/plain/file.png")}};
    // The two copies differ in metadata alone. Their status is equal, so that column is left out
    // of the write and the stored "delivered" survives.
    const auto after = before->copyWith({.metadata = metadata});
    EXPECT_TRUE(await(service->sender().updateEvent(*before, after)));
    const auto stored = byTxn(QStringLiteral("t-kept"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->metadata(), metadata);
    EXPECT_EQ(stored->sendStatus(), ChatSendStatus::delivered);
    coreWrites("DELETE FROM chat_events WHERE id = '$kept'");
    // With the row gone the update reports false and raises no error.
    EXPECT_FALSE(await(service->sender().updateEvent(*before, after)));
}


// Adds a room with tight file rules, so that a file is converted, sent as another kind or refused
// before anything is uploaded. What a conversion yields is set with scriptMedia().
class ChatMediaRulesTest : public ChatServiceSendsTest
{
protected:
    void SetUp() override
    {
        ChatServiceSendsTest::SetUp();
        // Images may have 100 bytes, with JPEG accepted and PNG refused. Video takes MP4 and audio
        // any subtype, both up to 1,000,000 bytes. Other files have no entry at all. The base
        // SetUp has run by now, so the store is ready for the row.
        room(kStrict, false,
             R"({"id":"strict","formatting":{},"file":{)"
             R"("m.image":{"caption":2,"max_size":100,"mime_types":{"image/jpeg":2,"image/png":-2}},)"
             R"("m.video":{"caption":0,"max_size":1000000,"mime_types":{"video/mp4":2}},)"
             R"("m.audio":{"caption":0,"max_size":1000000,"mime_types":{"audio/*":2}}}})");
    }
    // The content is filler, since the rules look at the size and the declared container. gif(200)
    // is twice the strict room's image limit.
    std::shared_ptr<files::AppFile> gif(int bytes)
    {
        const QString path = dir.path() + QStringLiteral("/anim.gif");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(bytes, 'g'));
        f.close();
        return std::make_shared<files::ImageFile>(path, QStringLiteral("anim.gif"), files::ImageContainer::gif, 4, 4);
    }
    // Looks in both temporary folders, as a conversion may use either. An empty list after a send
    // means that its intermediate copy was removed.
    QStringList temporaryFiles() const
    {
        return QDir(root + QStringLiteral("/tmp")).entryList(QDir::Files) + QDir(root + QStringLiteral("/systmp")).entryList(QDir::Files);
    }
    // Writes 300 bytes and sets size to match, so a later size of 300 points to the raw recording.
    // The ending of the name picks the MIME type: ".ogg" gives Opus in OGG, anything else AAC in
    // MP4.
    files::RecordedVoiceNote voiceNote(const QString& name)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(300, 'v'));
        files::RecordedVoiceNote note;
        note.path = path;
        note.fileName = name;
        note.duration = std::chrono::milliseconds(4200);
        note.size = 300;
        note.mimeType = name.endsWith(QLatin1String(".ogg")) ? QStringLiteral("audio/ogg; codecs=opus")
                                                             : QStringLiteral("audio/mp4; codecs=mp4a.40.2");
        note.waveform = {1, 5, 9, 3};
        return note;
    }

    const std::string kStrict = "!strict:test.local";
};

TEST_F(ChatMediaRulesTest, APngTheRoomRefusesGoesAsAJpegNamedLikeIt)
{
    // The picture has 70 bytes, under the limit of 100, so its type alone rules it out. The
    // 40-byte result passes both checks, and the sent name, type and upload size must all be those
    // of the result.
    scriptMedia(0, QByteArray(40, 'j'));
    await(service->sender().sendAttachment(chatRoom(kStrict), QString(), png()), std::chrono::seconds(20));
    ASSERT_EQ(compressed.size(), 1u);
    EXPECT_EQ(compressed[0].quality, 85);
    EXPECT_EQ(compressed[0].w, 2048);
    EXPECT_EQ(compressed[0].h, 2048);
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(sends()[0].args[3], "image");
    EXPECT_NE(sends()[0].args[8].find(R"("fileName":"pic.jpg")"), std::string::npos) << sends()[0].args[8];
    EXPECT_NE(sends()[0].args[8].find(R"("mimetype":"image/jpeg")"), std::string::npos);
    EXPECT_EQ(uploads()[0]["body_size"], 40);
    EXPECT_TRUE(temporaryFiles().isEmpty()) << "the re-encoded copy is gone after the send";
}

TEST_F(ChatMediaRulesTest, AGifTooLargeGoesAsAVideo)
{
    // The 500 bytes would break the image limit of 100 but fit the video limit of 1,000,000. The
    // send goes through only if the converted file is judged by the video rule.
    scriptMedia(0, QByteArray(500, 'm'));
    await(service->sender().sendAttachment(chatRoom(kStrict), QString(), gif(200)), std::chrono::seconds(20));
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(sends()[0].args[3], "video");
    EXPECT_NE(sends()[0].args[8].find(R"("fileName":"anim.mp4")"), std::string::npos);
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

TEST_F(ChatMediaRulesTest, AFailedReencodeLeavesTheFileToTheRulesMessage)
{
    const QString path = dir.path() + QStringLiteral("/big.jpg");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(200, 'j'));
    f.close();
    const auto big = std::make_shared<files::ImageFile>(path, QStringLiteral("big.jpg"), files::ImageContainer::jpg, 9, 9);
    // Three ways to fail: an error code with no file, a success code with an empty file, and an
    // error code with a partial file of 5 bytes. Not one of them may be sent in place of the
    // original, and the last two leave a file behind that has to be removed.
    for (const auto& [code, bytes] : std::vector<std::pair<int, std::optional<QByteArray>>>{
             {3, std::nullopt}, {0, QByteArray()}, {1, QByteArray(5, 'p')}}) {
        scriptMedia(code, bytes);
        const auto sent = service->sender().sendAttachment(chatRoom(kStrict), QString(), big);
        spinUntil([&] { return sent.isReady(); }, std::chrono::seconds(10));
        ASSERT_TRUE(sent.hasError());
        try {
            sent.result();
        } catch (const std::exception& e) {
            // The original is judged once the re-encode has failed: 200 bytes against 100. Both
            // round to 0.0 at one decimal, so the message shows the same figure twice.
            EXPECT_STREQ(e.what(), "File size (0.0 MB) exceeds maximum allowed size (0.0 MB)") << code;
        }
        EXPECT_TRUE(temporaryFiles().isEmpty()) << code;
    }
    EXPECT_TRUE(QFile::exists(path)) << "the picked file itself is never deleted";
    EXPECT_TRUE(sends().empty());
    // This differs from a failed upload, which leaves a failed echo. The rules are applied before
    // the echo is written, so there is no row to retry.
    EXPECT_FALSE(echoOf(kStrict).has_value()) << "a refused file writes nothing";
}

TEST_F(ChatMediaRulesTest, CaptionsAndRulesFollowTheFilesKind)
{
    const auto strict = chatRoom(kStrict);
    const auto image = png();
    EXPECT_TRUE(service->sender().supportsCaption(strict, *image));
    ASSERT_TRUE(service->sender().fileConfigFor(strict, *image));
    EXPECT_EQ(service->sender().fileConfigFor(strict, *image)->maxSize, 100);
    // The bytes are still the PNG's; the kind comes from the GenericFile type and its extension,
    // not from the content.
    const auto doc = std::make_shared<files::GenericFile>(QString::fromStdString(pngPath()), QStringLiteral("a.zip"),
                                                          QStringLiteral("zip"));
    // A spec that says nothing about a kind gives no rule, and so no captions. That differs from a
    // room with no spec at all, like kPlain, where the fallback rules apply.
    EXPECT_FALSE(service->sender().fileConfigFor(strict, *doc)) << "the strict room's rules name no other files";
    EXPECT_FALSE(service->sender().supportsCaption(strict, *doc));
    EXPECT_TRUE(service->sender().supportsCaption(chatRoom(kPlain), *doc)) << "the fallback rules allow captions";
}

TEST_F(ChatMediaRulesTest, AVoiceNoteRecordedAsOggGoesAsItIsWithTheVoiceMarker)
{
    await(service->sender().sendVoiceNote(chatRoom(kStrict), voiceNote(QStringLiteral("note.ogg"))), std::chrono::seconds(20));
    // The recording is already OGG, so the remux port must not be called.
    EXPECT_TRUE(compressed.empty());
    ASSERT_EQ(sends().size(), 1u);
    const auto calls = sends();
    const auto& args = calls[0].args;
    EXPECT_EQ(args[3], "audio");
    const auto extras = parsed(args[9]);
    // The waveform and duration go out in the extra content, and the waveform is repeated in the
    // media info checked further down. Both must hold the recorder's values unchanged.
    const auto audio = extras.value(QLatin1String("org.matrix.msc1767.audio")).toObject();
    EXPECT_EQ(audio.value(QLatin1String("duration")).toInt(), 4200);
    EXPECT_EQ(QJsonDocument(audio.value(QLatin1String("waveform")).toArray()).toJson(QJsonDocument::Compact), "[1,5,9,3]");
    EXPECT_TRUE(extras.contains(QLatin1String("org.matrix.msc3245.voice")));
    EXPECT_NE(args[8].find(R"("mimetype":"audio/ogg; codecs=opus")"), std::string::npos);
    EXPECT_NE(args[8].find(R"("waveform":[1,5,9,3])"), std::string::npos);
}

TEST_F(ChatMediaRulesTest, AnotherRecordingIsRemuxedToOggOrSentRawWhenThatFails)
{
    // The remuxed file has 120 bytes against the recording's 300, so the sizes below tell which of
    // the two was sent.
    scriptMedia(0, QByteArray(120, 'o'));
    await(service->sender().sendVoiceNote(chatRoom(kStrict), voiceNote(QStringLiteral("note.m4a"))), std::chrono::seconds(20));
    ASSERT_EQ(compressed.size(), 1u);
    EXPECT_TRUE(compressed[0].output.endsWith(QLatin1String(".ogg")));
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_NE(sends()[0].args[8].find(R"("mimetype":"audio/ogg; codecs=opus")"), std::string::npos);
    EXPECT_NE(sends()[0].args[8].find(R"("size":120)"), std::string::npos);
    EXPECT_TRUE(parsed(sends()[0].args[9]).contains(QLatin1String("org.matrix.msc3245.voice")));
    EXPECT_EQ(uploads().back()["body_size"], 120);
    EXPECT_TRUE(temporaryFiles().isEmpty()) << "the OGG copy is deleted after the send";

    // This empties the core's call log, not the homeserver's requests, which is why the upload
    // checks look at the last entry.
    control.clearCalls();
    // The failed remux must not lose the message: the raw 300 bytes go out under their own MIME
    // type. The voice marker is left off, while the duration and waveform block stays.
    scriptMedia(1, std::nullopt);
    await(service->sender().sendVoiceNote(chatRoom(kStrict), voiceNote(QStringLiteral("other.m4a"))), std::chrono::seconds(20));
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_NE(sends()[0].args[8].find(R"("mimetype":"audio/mp4; codecs=mp4a.40.2")"), std::string::npos);
    EXPECT_FALSE(parsed(sends()[0].args[9]).contains(QLatin1String("org.matrix.msc3245.voice")));
    EXPECT_TRUE(parsed(sends()[0].args[9]).contains(QLatin1String("org.matrix.msc1767.audio")));
    EXPECT_EQ(uploads().back()["body_size"], 300);
    EXPECT_TRUE(logs.contains(QStringLiteral("Failed to transcode audio to OGG before sending, using raw bytes")));

    files::RecordedVoiceNote gone = voiceNote(QStringLiteral("gone.m4a"));
    // The remux still fails as scripted above, and now the raw file to fall back on is gone too.
    // The send has nothing left to read and ends in a RecoverableError.
    QFile::remove(gone.path);
    const auto missing = service->sender().sendVoiceNote(chatRoom(kStrict), gone);
    spinUntil([&] { return missing.isReady(); });
    ASSERT_TRUE(missing.hasError());
    EXPECT_THROW(missing.result(), RecoverableError);
}

} // namespace
} // namespace pellum::test
