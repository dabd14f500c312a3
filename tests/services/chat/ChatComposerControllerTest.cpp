// The composer's controller on the real chat service over the stand-in core: the text
// listener, the preview debounce on the fake clock, drafts, the send path and its
// restores, slots, shared downloads, upload progress and voice notes. Usage counters go
// to a recording fake.
#include "corelink/NativeCoreFunctionId.h"
#include "core/errors/Errors.h"
#include "features/chat/composer/ChatComposerController.h"
#include "features/chat/composer/ChatComposerScope.h"
#include "features/chat/composer/ComposerRecorder.h"
#include "features/chat/composer/ComposerUsage.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatSendPorts.h"
#include "services/chat/service/ChatSender.h"
#include "services/chat/service/ChatService.h"
#include "services/files/models/AppFile.h"
#include "services/files/paths/PathLocation.h"
#include "tests/corelink/CoreLinkFixture.h"
#include "tests/services/chat/ChatServiceFixture.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <string>
#include <utility>
#include <vector>

namespace pellum::test {
namespace {

using namespace chat;
using chatui::ChatComposerController;
using chatui::ComposerMention;
using chatui::ComposerSlotState;
using chatui::RecordingComposerUsage;
using corelink::NativeCoreFunctionId;

// Has no spec of its own, so the default rules apply. The tests show that these let an image carry
// a caption.
const std::string kRoom = "!composer:test.local";
// Its spec refuses captions on images and files, so words typed along with a file have to travel
// as a text message of their own.
const std::string kNoCaption = "!nocaption:test.local";
// Takes jpeg images but not png, and other files up to 10 bytes. A 64-byte pdf is therefore
// rejected, a 5-byte one passes, and a png must be converted first.
const std::string kStrictRoom = "!strictfiles:test.local";

// Used for the files png() writes as well as for the image bytes of a faked link preview.
const unsigned char kOnePixelPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d,
    0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

//! A recorder whose every step the test scripts.
class ScriptedRecorder : public chatui::ComposerRecorder
{
public:
    const files::RecordingState& state() const override { return m_state; }
    Future<void> init() override { return Future<void>::ready(); }
    // The call is noted before the failure is decided, and a failed start leaves the state as it
    // was and signals nothing.
    Future<void> startRecording() override
    {
        calls << QStringLiteral("start");
        if (failStart)
            return Future<void>::failed(std::make_exception_ptr(RecoverableError("Microphone denied")));
        m_state.isRecording = true;
        emit stateChanged();
        return Future<void>::ready();
    }
    Future<files::RecordedVoiceNote> stopRecording() override
    {
        calls << QStringLiteral("stop");
        // The state is reset before the failure is decided, so a failed stop ends the recording
        // too. Neither stop nor cancel emits stateChanged.
        m_state = {};
        if (failStop)
            return Future<files::RecordedVoiceNote>::failed(std::make_exception_ptr(RecoverableError("No file")));
        return Future<files::RecordedVoiceNote>::ready(note);
    }
    Future<void> cancelRecording() override
    {
        calls << QStringLiteral("cancel");
        m_state = {};
        return Future<void>::ready();
    }
    // Stands in for passing recording time. Duration and level come from the test and not from the
    // fake clock, so a boundary such as 999 against 1000 ms can be hit exactly.
    void tick(std::chrono::milliseconds duration, int amplitude)
    {
        m_state.duration = duration;
        m_state.currentAmplitude = amplitude;
        emit stateChanged();
    }

    // Handed out by stopRecording, so a test has to fill it before it stops the recording.
    files::RecordedVoiceNote note;
    bool failStart = false;
    bool failStop = false;
    QStringList calls;

private:
    files::RecordingState m_state;
};

// Opens controllers on a running chat service and records what they ask of their ports. The fakes
// capture this fixture and write into its members, so the controller must not outlive it; TearDown
// drops the controller before anything else.
class ChatComposerControllerTest : public ChatServiceTest
{
protected:
    void SetUp() override
    {
        ChatServiceTest::SetUp();
        await(repository->initialize(), std::chrono::seconds(20));
        // Send and conversion output goes below this folder. Both temporary folders must exist
        // before the ports hand out their paths.
        root = dir.path() + QStringLiteral("/files");
        QDir().mkpath(root + QStringLiteral("/tmp"));
        QDir().mkpath(root + QStringLiteral("/systmp"));
        buildService();
        // The send ports are in place before the service initializes, so its sender never runs
        // with unset ones in these tests.
        service->sender().setSendPorts(sendPorts());
        await(service->initialize(), std::chrono::seconds(20));
        room(kRoom, "");
        room(kNoCaption, R"({"id":"nocap","formatting":{},"file":{"m.image":{"caption":0,"max_size":1000000,)"
                         R"("mime_types":{"image/*":2}},"m.file":{"caption":0,"max_size":1000000,"mime_types":{"*/*":2}}}})");
        room(kStrictRoom, R"({"id":"strictfiles","formatting":{},"file":{"m.image":{"caption":2,"max_size":100000,)"
                          R"("mime_types":{"image/jpeg":2,"image/png":-2}},"m.file":{"caption":0,"max_size":10,)"
                          R"("mime_types":{"*/*":2}}}})");
        // The message the tests reply to: an attachment's echo refers to it.
        coreWrites("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status) "
                   "VALUES ('$r', '" + kRoom + "', '@carol:test.local', 'q', 'text', 1, 'delivered')");
        // Calls made during set-up are dropped here, so sends() starts from zero in the test.
        control.clearCalls();
    }
    void TearDown() override
    {
        // The controller holds a reference to the service, so it goes before the base class takes
        // the service down.
        composer.reset();
        // The condition never holds, so this runs the event loop for the full 300 ms and lets work
        // that was already queued finish before the tear-down.
        spinUntil([] { return false; }, std::chrono::milliseconds(300));
        ChatServiceTest::TearDown();
    }

    // Replaces image work and file inspection. The compressor writes 40 bytes to the output path,
    // which is below the strict room's image limit, and each path is described as a 1 by 1 jpg
    // whatever it holds.
    ChatSendPorts sendPorts()
    {
        ChatSendPorts p;
        p.imageCompress = [](QString, QString output, int, int, int) {
            QFile f(output);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(40, 'j'));
            return Future<int>::ready(0);
        };
        p.fileFromPath = [](QString path, QString name) -> Future<std::shared_ptr<files::AppFile>> {
            return Future<std::shared_ptr<files::AppFile>>::ready(
                std::make_shared<files::ImageFile>(path, name, files::ImageContainer::jpg, 1, 1));
        };
        p.roomFolder = [this](const QString& roomId) {
            return files::ChatPaths([this] { return root; }).room(roomId).directory();
        };
        // Converted copies of images land in this folder, which is how the slot test recognises
        // one.
        p.temporaryFolder = [this] { return root + QStringLiteral("/tmp"); };
        p.systemTemporaryFolder = [this] { return root + QStringLiteral("/systmp"); };
        return p;
    }
    // An empty spec leaves room_spec_id NULL. Otherwise the spec row is written first, under the
    // id "spec-" plus the room id, and the room points to it.
    void room(const std::string& id, const std::string& spec)
    {
        if (!spec.empty())
            coreWrites("INSERT OR REPLACE INTO chat_room_specs (id, content) VALUES ('spec-" + id + "', '" + spec + "')");
        coreWrites("INSERT INTO chat_rooms (room_id, type, membership_state, last_activity, is_pinned, name, "
                   "is_encrypted, unread_count, room_spec_id) VALUES ('" + id + "', 'group', 'join', 0, 0, 'R', 0, 0, "
                   + (spec.empty() ? "NULL" : "'spec-" + id + "'") + ")");
    }
    // A room that cannot be found becomes a bare one with just its id, so a controller opened this
    // way always gets a room. The test without a room builds its controller by hand.
    ChatRoom chatRoom(const std::string& id)
    {
        auto found = await(service->queries().fetchRoom(QString::fromStdString(id)), std::chrono::seconds(10));
        return found ? *found : ChatRoom(QString::fromStdString(id));
    }
    // Previews and file lookups answer at once and are noted in the fixture. A download stays open
    // until the test completes its entry in pendingDownloads, which lets a test hold it past the
    // time limit.
    ChatComposerController::Ports ports()
    {
        ChatComposerController::Ports p;
        p.usage = usage;
        p.fetchPreview = [this](QString url) {
            fetched << url;
            net::LinkPreview preview;
            preview.url = url;
            preview.title = QStringLiteral("Title of ") + url;
            // Read when the preview is fetched, so previewImage has to be set before the debounce
            // runs out.
            if (previewImage)
                preview.imageBytes = QByteArray(reinterpret_cast<const char*>(kOnePixelPng), sizeof kOnePixelPng);
            return Future<std::optional<net::LinkPreview>>::ready(preview);
        };
        p.recorder = [this]() -> chatui::ComposerRecorder* { return &recorder; };
        p.stopPlayerIfCurrent = [this](const QString& id) { stoppedPlayers << id; };
        p.downloadRemote = [this](files::RemoteFile file) -> Future<std::optional<QString>> {
            downloads << file.name;
            auto c = std::make_shared<Completer<std::optional<QString>>>();
            pendingDownloads.push_back(c);
            return c->future();
        };
        p.fileFromPath = [](QString path, QString name) -> Future<std::shared_ptr<files::AppFile>> {
            // A path that does not exist fails as an unreadable file would; the drop test relies
            // on it.
            if (!QFile::exists(path))
                return Future<std::shared_ptr<files::AppFile>>::failed(
                    std::make_exception_ptr(RecoverableError("File not found")));
            return Future<std::shared_ptr<files::AppFile>>::ready(
                std::make_shared<files::GenericFile>(path, name, QStringLiteral("pdf"), QStringLiteral("application/pdf")));
        };
        p.platform = QStringLiteral("TestOS");
        return p;
    }
    // The new controller is built before the assignment destroys an earlier one. Tests that open a
    // room again therefore call composer.reset() first, so that two controllers do not overlap on
    // one room.
    ChatComposerController& open(const std::string& id = kRoom, ChatComposerController::Shared shared = {})
    {
        composer = std::make_unique<ChatComposerController>(*service, QString::fromStdString(id), chatRoom(id), ports(),
                                                            std::move(shared));
        return *composer;
    }
    //! Types \a text as the field reports it, with the caret at \a caret (-1: the end).
    void type(const QString& text, int caret = -1)
    {
        const int at = caret < 0 ? int(text.size()) : caret;
        // Both ends of the selection are the same, which makes it a plain caret. Positions count
        // UTF-16 units, as QString does.
        composer->updateField(text, at, at);
    }
    std::shared_ptr<files::AppFile> png(const QString& name = QStringLiteral("pic.png"))
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(kOnePixelPng), sizeof kOnePixelPng);
        f.close();
        return std::make_shared<files::ImageFile>(path, name, files::ImageContainer::png, 1, 1);
    }
    // Just the size of the content matters: the byte count is what a test sets against the room's
    // file limit.
    std::shared_ptr<files::AppFile> pdf(const QString& name = QStringLiteral("doc.pdf"), int bytes = 64)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(bytes, 'p'));
        f.close();
        return std::make_shared<files::GenericFile>(path, name, QStringLiteral("pdf"), QStringLiteral("application/pdf"));
    }
    // Waits until the newest slot is no longer being checked, whatever the outcome. In the strict
    // room the slot may end up rejected, so a test that needs it ready has to look at the state
    // itself.
    void addReadySlot(const std::shared_ptr<files::AppFile>& file)
    {
        const int id = composer->beginSlot();
        composer->resolveSlot(id, file);
        ASSERT_TRUE(spinUntil([&] { return composer->attachments().back().state() != ComposerSlotState::checking; },
                              std::chrono::seconds(10)));
    }
    // The tests read the logged arguments by position: 1 is the body, 2 the mentions, 3 the kind,
    // 4 the reply target, 5 the edited event and 7 the link preview. A missing value is logged as
    // the text "null".
    std::vector<StandInControl::LoggedCall> sends() const { return coreCalls("sendMessage"); }
    // The sender is the signed-in user, so the event can serve as an own message to edit as well
    // as a reply target.
    std::shared_ptr<const ChatEvent> event(const QString& id, const QString& content)
    {
        ChatEvent::Fields f;
        f.id = id;
        f.roomId = QString::fromStdString(kRoom);
        f.senderId = repository->userId().value_or(QString());
        f.content = content;
        return std::make_shared<const ChatEvent>(f);
    }
    // The filter matches the text anywhere in a line. Where one counter's name begins another's,
    // as with aiDraftSent and aiDraftSentEdited, the caller adds a trailing space to tell them
    // apart.
    QStringList usageLines(const QString& prefix) const
    {
        return usage->lines().filter(prefix);
    }

    QString root;
    std::shared_ptr<RecordingComposerUsage> usage = std::make_shared<RecordingComposerUsage>();
    ScriptedRecorder recorder;
    QStringList fetched;
    bool previewImage = false;
    QStringList stoppedPlayers;
    QStringList downloads;
    // One entry per started download, in the order of starting, so index 1 belongs to the second
    // name in downloads.
    std::vector<std::shared_ptr<Completer<std::optional<QString>>>> pendingDownloads;
    std::unique_ptr<ChatComposerController> composer;
    LogCapture logs;
};

} // namespace

TEST(ComposerTextRulesTest, TheListenerTableKeepsMentionsAndQueriesRight)
{
    namespace R = chatui::ComposerTextRules;
    // A mention's start is that of its "@" and its end is one past the last unit: "@Anna" covers 0
    // to 5, and "@Bo" after " hi " covers 9 to 12.
    const ComposerMention anna{QStringLiteral("Anna"), 0, 5, QStringLiteral("@anna:test.local")};
    const ComposerMention bo{QStringLiteral("Bo"), 9, 12, QStringLiteral("@bo:test.local")};
    // "@Anna hi @Bo"
    const QString both = QStringLiteral("@Anna hi @Bo");
    struct Case
    {
        const char* what;
        QString before, after;
        std::vector<ComposerMention> mentions;
        std::optional<QString> deletedText; // set: a whole mention goes
        int caret;
        std::vector<std::pair<int, int>> kept; // start, end
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one surrogate pair
    // The emoji takes two units and the space one, so the "@" stands at 3.
    const ComposerMention afterEmoji{QStringLiteral("Anna"), 3, 8, QStringLiteral("@anna:test.local")};
    // In the first case a backspace turns "@Anna" into "@Ana". The whole mention goes, five units
    // in all, the caret falls back to its start at 0, and "@Bo" moves from 9 to 4. In the second
    // case two letters give way to one; that is no plain deletion, so the text stays, the damaged
    // mention is dropped and "@Bo" moves by one to 8.
    const std::vector<Case> cases = {
        {"backspace inside a mention removes it whole", both, QStringLiteral("@Ana hi @Bo"), {anna, bo},
         QStringLiteral(" hi @Bo"), 0, {{4, 7}}},
        {"overtyping two characters inside drops that mention", both, QStringLiteral("@Axa hi @Bo"), {anna, bo},
         std::nullopt, 0, {{8, 11}}},
        {"typing right after a mention keeps it", both, QStringLiteral("@Annax hi @Bo"), {anna, bo}, std::nullopt, 0,
         {{0, 5}, {10, 13}}},
        {"typing before its @ moves it", both, QStringLiteral("x@Anna hi @Bo"), {anna, bo}, std::nullopt, 0,
         {{1, 6}, {10, 13}}},
        {"an emoji before a mention counts two units", emoji + QStringLiteral(" @Anna"),
         emoji + QStringLiteral(" @Ann"), {afterEmoji}, emoji + QStringLiteral(" "), 3, {}},
        {"an emoji typed before a mention moves it by two", QStringLiteral(" @Anna"), emoji + QStringLiteral(" @Anna"),
         {{QStringLiteral("Anna"), 1, 6, QStringLiteral("@anna:test.local")}}, std::nullopt, 0, {{3, 8}}},
    };
    for (const auto& c : cases) {
        const auto deletion = R::wholeMentionDeletion(c.before, c.after, c.mentions);
        // Checked with ASSERT because the expected text is dereferenced below, which needs both
        // sides to agree on whether a deletion took place.
        ASSERT_EQ(deletion.has_value(), c.deletedText.has_value()) << c.what;
        // Re-anchoring is for changes that do not remove a mention as a whole. A deletion already
        // brings its own shifted list.
        const auto kept = deletion ? deletion->mentions : R::reanchor(c.before, c.after, c.mentions);
        if (deletion) {
            EXPECT_EQ(deletion->text, *c.deletedText) << c.what;
            EXPECT_EQ(deletion->caret, c.caret) << c.what;
        }
        std::vector<std::pair<int, int>> ranges;
        for (const auto& m : kept)
            ranges.emplace_back(m.start, m.end);
        EXPECT_EQ(ranges, c.kept) << c.what;
    }

    struct QueryCase
    {
        QString text;
        int caret;
        std::optional<QString> query;
    };
    // A query opens at an "@" at the start or after a space and runs up to the caret. "a@b" has a
    // letter before the sign and opens none, a lone "@" opens an empty query, and in "@an x" the
    // caret at 5 is past the space while the caret at 3 still gives "an".
    const std::vector<QueryCase> queries = {
        {QStringLiteral("a@b"), 3, std::nullopt},
        {QStringLiteral("@"), 1, QString()},
        {QStringLiteral("hi @an"), 6, QStringLiteral("an")},
        {QStringLiteral("@an x"), 5, std::nullopt},
        {QStringLiteral("@an x"), 3, QStringLiteral("an")},
        {QStringLiteral("@Anna "), 5, std::nullopt}, // the "@" belongs to a mention
        {emoji + QStringLiteral(" @z"), 5, QStringLiteral("z")},
    };
    for (const auto& q : queries) {
        // The texts that begin with "@Anna" are passed with that mention in place, so the same
        // sign that would open a query is already taken.
        const auto found = R::mentionQuery(q.text, q.caret, q.caret, q.text.startsWith(QLatin1String("@Anna")) ? std::vector{anna}
                                                                                                          : std::vector<ComposerMention>{});
        EXPECT_EQ(found ? std::optional<QString>(found->query) : std::nullopt, q.query) << q.text.toStdString();
    }
    EXPECT_FALSE(R::mentionQuery(QStringLiteral("@an"), 1, 3, {})) << "a selection opens no query";
}

TEST_F(ChatComposerControllerTest, BackspaceInsideAMentionRemovesItAndTheFieldIsToldTheNewCaret)
{
    auto& c = open();
    int replaced = 0;
    QObject::connect(&c, &ChatComposerController::fieldReplaced, [&] { ++replaced; });
    type(QStringLiteral("@"));
    // An empty query means that the list is open with nothing typed yet, which differs from having
    // no query.
    ASSERT_EQ(c.mentionQuery(), QString());
    c.applyMentionOf(QStringLiteral("@anna:test.local"), QStringLiteral("Anna"));
    // Applying a mention adds a space after it, so the caret lands at 5 + 1 = 6.
    EXPECT_EQ(c.text(), QStringLiteral("@Anna "));
    EXPECT_EQ(c.caret(), 6);
    EXPECT_FALSE(c.mentionQuery().has_value());
    type(c.text() + QStringLiteral("hi @"));
    c.applyMentionOf(QStringLiteral("@bo:test.local"), QString()); // no name: the user id
    EXPECT_EQ(c.text(), QStringLiteral("@Anna hi @@bo:test.local "));
    // Applying the mentions may have replaced the field as well, so the count starts afresh for
    // the backspace.
    replaced = 0;
    // The field reports one letter missing inside "@Anna". The controller takes out the rest of
    // the mention and has to signal the replaced text, because the field still shows the old
    // remains. The second mention moves from 9 to 4.
    type(QStringLiteral("@Ana hi @@bo:test.local "), 3);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(c.text(), QStringLiteral(" hi @@bo:test.local "));
    EXPECT_EQ(c.caret(), 0);
    ASSERT_EQ(c.mentions().size(), 1u);
    EXPECT_EQ(c.mentions()[0].start, 4);
    EXPECT_EQ(c.mentions()[0].userId, QStringLiteral("@bo:test.local"));
}

TEST_F(ChatComposerControllerTest, TheLinkPreviewWaitsHalfASecondAndFetchesOnlyTheLastLink)
{
    auto& c = open();
    type(QStringLiteral("see https://a.example"));
    clock->advance(std::chrono::milliseconds(300));
    // Typing again at 300 ms restarts the wait. The next 499 ms bring the total to 799 since the
    // first link, yet neither link has been fetched; one more millisecond completes the half
    // second for the second one.
    type(QStringLiteral("see https://b.example"));
    clock->advance(std::chrono::milliseconds(499));
    settle();
    EXPECT_TRUE(fetched.isEmpty());
    clock->advance(std::chrono::milliseconds(1));
    settle();
    ASSERT_EQ(fetched, QStringList{QStringLiteral("https://b.example")});
    ASSERT_TRUE(c.linkPreview().has_value());
    EXPECT_EQ(c.linkPreview()->url, QStringLiteral("https://b.example"));
    // Text after the link changes while the first link stays the same, so even a full second
    // brings no new request.
    type(QStringLiteral("see https://b.example and more"));
    clock->advance(std::chrono::seconds(1));
    settle();
    EXPECT_EQ(fetched.size(), 1) << "the same first link is not fetched again";
    c.clearLinkPreview();
    type(QStringLiteral("see https://b.example and more!"));
    clock->advance(std::chrono::seconds(1));
    settle();
    EXPECT_FALSE(c.linkPreview().has_value()) << "a dismissed preview stays away while its link stays";
    // Without a link in the text the preview address goes at once; the clock does not have to
    // move.
    type(QStringLiteral("no link"));
    EXPECT_FALSE(c.previewUrl().has_value());
}

TEST_F(ChatComposerControllerTest, TheDraftKeepsTextMentionsReplyAndFilesAcrossControllers)
{
    auto& c = open();
    c.setReply(event(QStringLiteral("$r"), QStringLiteral("question")));
    type(QStringLiteral("@"));
    c.applyMentionOf(QStringLiteral("@anna:test.local"), QStringLiteral("Anna"));
    addReadySlot(pdf());
    type(c.text() + QStringLiteral("see https://x.example"));
    // Disposing stores the draft and counts the open reply as abandoned. The controller is then
    // destroyed, so what the next one shows can come from the draft alone.
    c.dispose();
    EXPECT_EQ(usageLines(QStringLiteral("replyAbandoned")).size(), 1);
    composer.reset();

    auto& back = open();
    EXPECT_EQ(back.text(), QStringLiteral("@Anna see https://x.example"));
    ASSERT_EQ(back.mentions().size(), 1u);
    // The restored mention still covers "@Anna", 0 to 5, so the stored range fits the stored text.
    EXPECT_EQ(back.mentions()[0].end, 5);
    ASSERT_TRUE(back.replyTo());
    EXPECT_EQ(back.replyTo()->id(), QStringLiteral("$r"));
    ASSERT_EQ(back.attachments().size(), 1u);
    EXPECT_TRUE(spinUntil([&] { return back.attachments()[0].isReady(); }, std::chrono::seconds(10)))
        << "a restored file is checked again";
    // The preview itself is not available at once: the restored link goes through the usual
    // debounce before it is fetched.
    clock->advance(ChatComposerController::kPreviewDebounce);
    settle();
    EXPECT_TRUE(back.linkPreview().has_value()) << "a restored link gets its preview again";
}

TEST_F(ChatComposerControllerTest, EditReplacesTheTextAndCancellingCountsOnlyWhileOpen)
{
    auto& c = open();
    c.setReply(event(QStringLiteral("$r"), QStringLiteral("q")));
    type(QStringLiteral("typed before"));
    // Starting an edit drops the reply and replaces what was typed. The caret goes to the end of
    // the old text, at 11.
    c.startEdit(event(QStringLiteral("$own"), QStringLiteral("my old text")));
    EXPECT_FALSE(c.replyTo());
    EXPECT_EQ(c.text(), QStringLiteral("my old text"));
    EXPECT_EQ(c.caret(), 11);
    c.setReply(event(QStringLiteral("$r2"), QStringLiteral("q2")));
    EXPECT_TRUE(c.editing()) << "a reply leaves the edit open";
    // Cancelling leaves the field empty; the words typed before the edit do not return.
    c.cancelEdit();
    EXPECT_TRUE(c.text().isEmpty());
    EXPECT_EQ(usageLines(QStringLiteral("editCancelled")).size(), 1);
    c.startEdit(event(QStringLiteral("$own"), QStringLiteral("again")));
    c.dispose();
    EXPECT_EQ(usageLines(QStringLiteral("editCancelled")).size(), 1) << "disposing drops an edit uncounted";
}

TEST_F(ChatComposerControllerTest, SendFollowsTheCaptionAndReplyRules)
{
    struct Case
    {
        const char* what;
        const std::string* room;
        int images, pdfs;
        QString text; // typed after the mention when there is one
        bool reply, mention, preview;
        // Per core send, in order: kind, body, reply target ("" none), has mentions, has preview.
        std::vector<std::tuple<std::string, std::string, std::string, bool, bool>> expected;
    };
    // A single image takes the words as its caption where the room allows it, and carries the
    // reply with them, but neither a mention list nor a preview. Where captions are refused, or
    // with several files, the files go first and bare and the text follows with the reply. Without
    // any text the first file carries the reply, so it goes out exactly once in each of these
    // cases.
    const std::vector<Case> cases = {
        {"one image with a caption the room allows", &kRoom, 1, 0, QStringLiteral("look https://x.example"), true, true,
         true, {{"image", "@Anna look https://x.example", "$r", false, false}}},
        {"one image where captions are refused", &kNoCaption, 1, 0, QStringLiteral("look https://x.example"), true, true,
         true, {{"image", "", "", false, false}, {"text", "@Anna look https://x.example", "$r", true, true}}},
        {"two files and a text", &kRoom, 1, 1, QStringLiteral("both"), true, false, false,
         {{"image", "", "", false, false}, {"file", "", "", false, false}, {"text", "both", "$r", false, false}}},
        {"two files without text: the first carries the reply", &kRoom, 0, 2, QString(), true, false, false,
         {{"file", "", "$r", false, false}, {"file", "", "", false, false}}},
        {"a text alone with reply, mention and preview", &kRoom, 0, 0, QStringLiteral("https://x.example"), true, true,
         true, {{"text", "@Anna https://x.example", "$r", true, true}}},
        {"a text alone without reply or preview", &kRoom, 0, 0, QStringLiteral("plain"), false, false, false,
         {{"text", "plain", "", false, false}}},
        {"a file alone, no reply", &kRoom, 0, 1, QString(), false, false, false, {{"file", "", "", false, false}}},
    };
    for (const auto& c : cases) {
        // Each case counts its own sends, so the calls of the case before are dropped.
        control.clearCalls();
        auto& composerRef = open(*c.room);
        if (c.reply)
            composerRef.setReply(event(QStringLiteral("$r"), QStringLiteral("q")));
        for (int i = 0; i < c.images; ++i)
            addReadySlot(png(QStringLiteral("p%1.png").arg(i)));
        for (int i = 0; i < c.pdfs; ++i)
            addReadySlot(pdf(QStringLiteral("d%1.pdf").arg(i)));
        // The mention is applied first and leaves "@Anna " in the field, and the case's text is
        // added behind it.
        if (c.mention) {
            type(QStringLiteral("@"));
            composerRef.applyMentionOf(QStringLiteral("@anna:test.local"), QStringLiteral("Anna"));
        }
        if (!c.text.isEmpty())
            type(composerRef.text() + c.text);
        if (c.preview) {
            clock->advance(ChatComposerController::kPreviewDebounce);
            settle();
            ASSERT_TRUE(composerRef.linkPreview().has_value()) << c.what;
        }
        // The composer is emptied inside send() itself. The three checks come before the await
        // because the user may type on while the message is still going out.
        const auto sent = composerRef.send();
        EXPECT_TRUE(composerRef.text().isEmpty()) << c.what;
        EXPECT_TRUE(composerRef.attachments().empty()) << c.what;
        EXPECT_FALSE(composerRef.replyTo()) << c.what;
        await(sent, std::chrono::seconds(30));
        const auto calls = sends();
        ASSERT_EQ(calls.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const auto& [kind, body, reply, mentions, preview] = c.expected[i];
            const auto& args = calls[i].args;
            EXPECT_EQ(args[3], kind) << c.what << " #" << i;
            // The table does not state what body a file is sent with, so it is not compared.
            if (kind != "file") {
                EXPECT_EQ(args[1], body) << c.what << " #" << i;
            }
            EXPECT_EQ(args[4], reply.empty() ? "null" : reply) << c.what << " #" << i;
            EXPECT_EQ(args[2].find("mentionUserId: @anna") != std::string::npos, mentions) << c.what << " #" << i;
            EXPECT_EQ(args[7].find("matched_url") != std::string::npos, preview) << c.what << " #" << i;
        }
        composer.reset();
    }
}

TEST_F(ChatComposerControllerTest, MentionRangesFollowTheLeadingTrimAndAStalePreviewStaysHome)
{
    auto& c = open();
    type(QStringLiteral("  https://a.example @"));
    c.applyMentionOf(QStringLiteral("@anna:test.local"), QStringLiteral("Anna"));
    clock->advance(ChatComposerController::kPreviewDebounce);
    settle();
    ASSERT_TRUE(c.linkPreview());
    // The first link changes but its preview has not come yet: the old one must not go.
    type(QStringLiteral("  https://b.example @Anna "));
    ASSERT_EQ(c.mentions().size(), 1u);
    // The clock does not move after the link was changed, so the controller still holds the
    // preview of the first link when it sends.
    await(c.send(), std::chrono::seconds(10));
    const auto calls = sends();
    ASSERT_EQ(calls.size(), 1u);
    // The two leading spaces go and the mention's range has to move with them: 20 to 25 in the
    // field becomes 18 to 23 in the body. An unshifted range would cut the wrong text out for the
    // mention.
    EXPECT_EQ(calls[0].args[1], "https://b.example @Anna");
    EXPECT_NE(calls[0].args[2].find("{text: @Anna, mentionUserId: @anna:test.local"), std::string::npos)
        << calls[0].args[2];
    EXPECT_EQ(calls[0].args[7], "null");
    // The counter reports what really went out, so the held-back preview counts as 0.
    EXPECT_EQ(usageLines(QStringLiteral("messagesSent")),
              QStringList{QStringLiteral("messagesSent !composer:test.local text 1 reply=0 mention=1 preview=0")});
}

TEST_F(ChatComposerControllerTest, APreviewImageUploadFailureSendsThePreviewWithoutImage)
{
    // Set before the link is typed, so that the fetched preview carries image bytes and sending
    // has something to upload.
    previewImage = true;
    script({{"method", "POST"}, {"path", "/_matrix/media/v3/upload"}, {"status", 500},
            {"body", {{"errcode", "M_UNKNOWN"}, {"error", "down"}}}});
    auto& c = open();
    type(QStringLiteral("https://pic.example"));
    clock->advance(ChatComposerController::kPreviewDebounce);
    settle();
    await(c.send(), std::chrono::seconds(10));
    const auto calls = sends();
    ASSERT_EQ(calls.size(), 1u);
    // The message still goes, with the link's data in place. Only the image entry is missing, so a
    // failed picture does not cost the user the message.
    EXPECT_NE(calls[0].args[7].find("\"matched_url\":\"https://pic.example\""), std::string::npos) << calls[0].args[7];
    EXPECT_EQ(calls[0].args[7].find("og:image"), std::string::npos);
}

TEST_F(ChatComposerControllerTest, AFailedSendPutsTheWordsBackUnlessTheUserTypedSince)
{
    for (const bool typedSince : {false, true}) {
        auto& c = open();
        c.setReply(event(QStringLiteral("$r"), QStringLiteral("q")));
        type(QStringLiteral("@"));
        c.applyMentionOf(QStringLiteral("@anna:test.local"), QStringLiteral("Anna"));
        type(c.text() + QStringLiteral("hello"));
        // Scripted before send(), so the SendMessage call it leads to is answered with the error.
        control.scriptReply(static_cast<int32_t>(NativeCoreFunctionId::SendMessage),
                            errorReply("send_failed: M_FORBIDDEN"));
        const auto sent = c.send();
        // The field is empty at this point, because send() cleared it, and the failure has not
        // been handled yet. These words therefore arrive between the two.
        if (typedSince)
            type(QStringLiteral("new words"));
        // The failure is expected, so the future is polled and its error looked at afterwards.
        spinUntil([&] { return sent.isReady(); }, std::chrono::seconds(10));
        ASSERT_TRUE(sent.hasError());
        // With new words in the field nothing of the old message returns. Its mention ranges and
        // its reply belong to the old text and would be wrong beside the new one.
        if (typedSince) {
            EXPECT_EQ(c.text(), QStringLiteral("new words"));
            EXPECT_TRUE(c.mentions().empty());
            EXPECT_FALSE(c.replyTo());
        } else {
            EXPECT_EQ(c.text(), QStringLiteral("@Anna hello"));
            ASSERT_EQ(c.mentions().size(), 1u);
            EXPECT_EQ(c.mentions()[0].end, 5);
            ASSERT_TRUE(c.replyTo());
            EXPECT_EQ(c.replyTo()->id(), QStringLiteral("$r"));
        }
        composer.reset();
    }
}

TEST_F(ChatComposerControllerTest, AFailedFileSendKeepsTheTextFromGoingAndBringsItBack)
{
    script({{"method", "POST"}, {"path", "/_matrix/media/v3/upload"}, {"status", 413},
            {"body", {{"errcode", "M_TOO_LARGE"}, {"error", "too large"}}}});
    // This room refuses captions, so the image and the words are two messages and the text has to
    // wait for the upload, which is answered with 413 here.
    auto& c = open(kNoCaption);
    addReadySlot(png());
    type(QStringLiteral("words"));
    const auto sent = c.send();
    spinUntil([&] { return sent.isReady(); }, std::chrono::seconds(20));
    ASSERT_TRUE(sent.hasError());
    EXPECT_TRUE(sends().empty()) << "the text waits for the files and does not go after a failure";
    EXPECT_EQ(c.text(), QStringLiteral("words"));
}

TEST_F(ChatComposerControllerTest, EditsSendOnlyAChangeAndAFailedEditGetsItsTextBack)
{
    auto& c = open();
    c.startEdit(event(QStringLiteral("$own"), QStringLiteral("same")));
    // Added while the edit is open, to show that saving an edit neither sends the file nor clears
    // it.
    addReadySlot(pdf());
    await(c.send(), std::chrono::seconds(10));
    EXPECT_TRUE(sends().empty()) << "an unchanged edit sends nothing";
    EXPECT_FALSE(c.editing());
    EXPECT_EQ(c.attachments().size(), 1u) << "an edit leaves the slots alone";

    c.startEdit(event(QStringLiteral("$own"), QStringLiteral("same")));
    type(QStringLiteral("changed"));
    await(c.send(), std::chrono::seconds(10));
    ASSERT_EQ(sends().size(), 1u);
    // An edit names the event it replaces in argument 5. It carries neither a reply target nor a
    // preview, which the two checks below confirm.
    EXPECT_EQ(sends()[0].args[5], "$own");
    EXPECT_EQ(sends()[0].args[4], "null");
    EXPECT_EQ(sends()[0].args[7], "null");
    // The trailing space keeps other counters whose names begin alike from matching. The unchanged
    // edit before it was not counted.
    EXPECT_EQ(usageLines(QStringLiteral("count edit ")).size(), 1);

    c.startEdit(event(QStringLiteral("$own"), QStringLiteral("changed")));
    type(QStringLiteral("changed twice"));
    // This time the change itself is refused, so the text as well as the open edit must return for
    // another try.
    control.scriptReply(static_cast<int32_t>(NativeCoreFunctionId::SendMessage), errorReply("send_failed: no"));
    const auto failed = c.send();
    spinUntil([&] { return failed.isReady(); }, std::chrono::seconds(10));
    ASSERT_TRUE(failed.hasError());
    EXPECT_EQ(usageLines(QStringLiteral("actionFailed")).size(), 1);
    EXPECT_EQ(c.text(), QStringLiteral("changed twice"));
    ASSERT_TRUE(c.editing()) << "the edit stays open to save again";
    EXPECT_EQ(c.editing()->id(), QStringLiteral("$own"));
}

TEST_F(ChatComposerControllerTest, UploadProgressPublishesOnlyChanges)
{
    auto& c = open();
    int published = 0;
    QObject::connect(&c, &ChatComposerController::uploadProgressChanged, [&] { ++published; });
    // Each step gives the key, the reported fraction, the number of signals so far and the value
    // stored afterwards. The repeated 0.0 signals nothing. A finished t2 that was never stored
    // changes nothing either, while t1 reaching 1.0 removes its entry and signals for the third
    // time. The later 1.5 finds no entry to remove.
    const std::vector<std::tuple<QString, double, int, std::optional<double>>> steps = {
        {QStringLiteral("t1"), 0.0, 1, 0.0},  {QStringLiteral("t1"), 0.0, 1, 0.0},
        {QStringLiteral("t1"), 0.5, 2, 0.5},  {QStringLiteral("t2"), 1.0, 2, std::nullopt},
        {QStringLiteral("t1"), 1.0, 3, std::nullopt}, {QStringLiteral("t1"), 1.5, 3, std::nullopt},
    };
    for (const auto& [key, fraction, count, stored] : steps) {
        c.onUpload(key, fraction);
        EXPECT_EQ(published, count) << key.toStdString() << " " << fraction;
        const auto it = c.uploadProgress().constFind(key);
        EXPECT_EQ(it == c.uploadProgress().constEnd() ? std::nullopt : std::optional<double>(it.value()), stored);
    }
    c.dispose();
    c.onUpload(QStringLiteral("t3"), 0.2);
    EXPECT_EQ(published, 3) << "ignored after dispose";
}

TEST_F(ChatComposerControllerTest, SlotChecksRejectByTheRoomsRulesAndConvertedCopiesGoWithTheirSlot)
{
    auto& c = open(kStrictRoom);
    addReadySlot(pdf(QStringLiteral("big.pdf"), 64));
    ASSERT_EQ(c.attachments()[0].state(), ComposerSlotState::rejected);
    // Both sizes are far below a tenth of a megabyte, 64 bytes against a limit of 10, so both
    // print as 0.0.
    EXPECT_EQ(*c.attachments()[0].error,
              QStringLiteral("Exception: File size (0.0 MB) exceeds maximum allowed size (0.0 MB)"));
    // canSend holds as long as the composer has something in it, even a slot that cannot go.
    // canSendNow is the stricter one and is false because of the rejected slot.
    EXPECT_FALSE(c.canSendNow());
    EXPECT_TRUE(c.canSend());
    EXPECT_EQ(usageLines(QStringLiteral("attachmentRejected")).size(), 1);

    addReadySlot(png());
    ASSERT_EQ(c.attachments()[1].state(), ComposerSlotState::ready);
    const QString copy = c.attachments()[1].file->path();
    EXPECT_TRUE(copy.startsWith(root + QStringLiteral("/tmp/"))) << "the png the room refuses became a jpeg copy";
    // The controller's list of converted copies is what tells a copy of its own from a file the
    // user picked; a copy on it is deleted with its slot.
    EXPECT_TRUE(ChatComposerController::convertedCopies().contains(copy));
    // Disposing writes the draft, which refers to the converted file by its path. Deleting the
    // copy here would leave the next controller with a slot that has no file.
    c.dispose();
    EXPECT_TRUE(QFile::exists(copy)) << "the draft holds the copy";
    composer.reset();

    auto& back = open(kStrictRoom);
    ASSERT_EQ(back.attachments().size(), 2u);
    // Restored slots are checked again, so the test waits for that to end before it takes the slot
    // away.
    spinUntil([&] { return !back.attachments()[1].processing; }, std::chrono::seconds(10));
    // The later slot is removed first, so index 0 still means the pdf afterwards.
    back.removeAttachment(back.attachments()[1].id);
    EXPECT_FALSE(QFile::exists(copy)) << "a removed slot's copy is deleted";
    back.removeAttachment(back.attachments()[0].id);
    EXPECT_TRUE(back.attachments().empty());
    EXPECT_FALSE(back.canSend());
}

TEST_F(ChatComposerControllerTest, ARequiredPortLeftUnsetFailsAtConstruction)
{
    using Ports = ChatComposerController::Ports;
    // Each entry takes one port away from a complete set, so the error message has to name that
    // port and no other.
    const std::vector<std::pair<std::string, void (*)(Ports&)>> cases = {
        {"fetchPreview", [](Ports& p) { p.fetchPreview = nullptr; }},
        {"usage", [](Ports& p) { p.usage = nullptr; }},
        {"downloadRemote", [](Ports& p) { p.downloadRemote = nullptr; }},
        {"fileFromPath", [](Ports& p) { p.fileFromPath = nullptr; }},
    };
    for (const auto& [name, unset] : cases) {
        Ports p = ports();
        unset(p);
        try {
            ChatComposerController c(*service, QString::fromStdString(kStrictRoom), std::nullopt, p);
            // Reached only if the constructor accepted the incomplete ports.
            ADD_FAILURE() << name << ": no failure";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), "ChatComposerController: required ports unset: " + name);
        }
    }
    // The program's own fill every required port; the recorder and the player may be missing.
    Ports own = ChatComposerController::withProgramPorts({});
    EXPECT_TRUE(own.fetchPreview && own.usage && own.downloadRemote && own.fileFromPath);
    EXPECT_NO_THROW(ChatComposerController c(*service, QString::fromStdString(kStrictRoom), std::nullopt, own));
}

TEST_F(ChatComposerControllerTest, APickedSlotWaitsAndWithoutARoomAFileIsTakenUnchecked)
{
    // Built by hand because open() always passes a room. The empty optional stands for a room that
    // has not loaded yet.
    composer = std::make_unique<ChatComposerController>(*service, QString::fromStdString(kStrictRoom), std::nullopt,
                                                        ports());
    auto& c = *composer;
    // A slot exists from the moment the picker opens. It already counts as content, but it holds
    // up sending until it is resolved with a file or removed.
    const int id = c.beginSlot();
    EXPECT_EQ(c.attachments()[0].state(), ComposerSlotState::picking);
    EXPECT_TRUE(c.canSend());
    EXPECT_FALSE(c.canSendNow());
    c.resolveSlot(id, nullptr);
    EXPECT_TRUE(c.attachments().empty()) << "a cancelled pick removes the slot";
    // The same 64-byte file is rejected by this room's 10-byte limit once the room is known.
    addReadySlot(pdf(QStringLiteral("big.pdf"), 64));
    EXPECT_EQ(c.attachments()[0].state(), ComposerSlotState::ready) << "no room yet: no rules to check";
    type(QStringLiteral("words"));
    // The future completes without an error although nothing is sent, and the words stay in the
    // field for a later try.
    await(c.send());
    EXPECT_TRUE(sends().empty()) << "nothing goes while the room is loading";
    EXPECT_EQ(c.text(), QStringLiteral("words"));
}

TEST_F(ChatComposerControllerTest, SharedFilesDownloadOneAtATimeFailAfterFifteenSecondsAndRetry)
{
    files::RemoteFile a;
    a.name = QStringLiteral("a.pdf");
    a.path = QStringLiteral("f/a.pdf");
    files::RemoteFile b = a;
    b.name = QStringLiteral("b.pdf");
    b.path = QStringLiteral("f/b.pdf");
    // The shared files start downloading as the controller is built, so the first slot is already
    // in that state when open() returns.
    auto& c = open(kRoom, {QStringLiteral("shared words"), {a, b}});
    EXPECT_EQ(c.text(), QStringLiteral("shared words"));
    ASSERT_EQ(c.attachments().size(), 2u);
    EXPECT_EQ(c.attachments()[0].state(), ComposerSlotState::downloading);
    EXPECT_TRUE(c.downloading());
    settle();
    EXPECT_EQ(downloads, QStringList{QStringLiteral("a.pdf")}) << "one after another";
    // The first download is never completed. Reaching the limit marks its slot as failed and lets
    // the second one start, so a stuck file does not block the rest.
    clock->advance(ChatComposerController::kDownloadLimit);
    settle();
    EXPECT_EQ(c.attachments()[0].state(), ComposerSlotState::downloadFailed);
    ASSERT_EQ(downloads.size(), 2);
    const QString local = pdf(QStringLiteral("b-local.pdf"))->path();
    // Completed with a file that really exists, because the slot is looked up and checked
    // afterwards like a picked one.
    pendingDownloads[1]->complete(local);
    ASSERT_TRUE(spinUntil([&] { return !c.downloading(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(spinUntil([&] { return c.attachments()[1].state() == ComposerSlotState::ready; }, std::chrono::seconds(10)));
    EXPECT_FALSE(c.attachments()[1].remote.has_value()) << "a checked slot keeps no remote";

    // Passing no slot asks for whatever has failed, which is the first file here. The second call
    // comes while that batch is running and must not start another download.
    c.retryFailedDownload(std::nullopt);
    EXPECT_EQ(c.attachments()[0].state(), ComposerSlotState::downloading);
    c.retryFailedDownload(std::nullopt);
    settle();
    EXPECT_EQ(downloads.size(), 3) << "no second batch while one runs";
    // A download that completes without a path counts as failed, just as one that ran out of time.
    pendingDownloads[2]->complete(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return !c.downloading(); }, std::chrono::seconds(5)));
    EXPECT_EQ(c.attachments()[0].state(), ComposerSlotState::downloadFailed);
    EXPECT_FALSE(c.canSendNow());
}

TEST_F(ChatComposerControllerTest, DroppedFilesAreReadInOrderAndIgnoredInVoiceMode)
{
    auto& c = open();
    const QString good = pdf(QStringLiteral("dropped.pdf"))->path();
    // The second path was never written, so looking it up fails. That drops its slot and leaves a
    // log line, without failing the whole drop.
    await(c.addFiles({{QStringLiteral("dropped.pdf"), good}, {QStringLiteral("gone.pdf"), dir.path() + QStringLiteral("/gone.pdf")}}),
          std::chrono::seconds(10));
    ASSERT_EQ(c.attachments().size(), 1u) << "an unreadable drop leaves no slot";
    EXPECT_EQ(c.attachments()[0].file->name(), QStringLiteral("dropped.pdf"));
    EXPECT_EQ(logs.lines().filter(QStringLiteral("COMPOSER: could not read dropped file \"gone.pdf\"")).size(), 1)
        << logs.lines().join(QLatin1Char('\n')).toStdString();
    // The counter takes the number of files dropped, not the number that could be read.
    EXPECT_EQ(usageLines(QStringLiteral("dragDrop 2")).size(), 1);
    // While a voice note is being recorded a drop changes nothing, so the single slot from before
    // remains.
    await(c.startVoice());
    await(c.addFiles({{QStringLiteral("dropped.pdf"), good}}));
    EXPECT_EQ(c.attachments().size(), 1u);
}

TEST_F(ChatComposerControllerTest, AVoiceNoteRecordsIsReviewedAndSendsOrComesBackAfterAFailure)
{
    const QString path = dir.path() + QStringLiteral("/note.ogg");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(300, 'v'));
    f.close();
    // The fake returns this note when the recording stops, with the path, length and size of the
    // file written above.
    recorder.note = {QStringLiteral("note-1"), path, QStringLiteral("note.ogg"), std::chrono::milliseconds(3000), 300,
                     QStringLiteral("audio/ogg; codecs=opus"), {1, 2, 3}};
    auto& c = open();
    c.setReply(event(QStringLiteral("$r"), QStringLiteral("q")));
    await(c.startVoice());
    EXPECT_TRUE(c.voiceActive());
    EXPECT_FALSE(c.waveformLive());
    // The waveform goes live at exactly 1000 ms: one millisecond less still counts as the first
    // second.
    recorder.tick(std::chrono::milliseconds(999), 40);
    EXPECT_FALSE(c.waveformLive()) << "flat during the first second";
    recorder.tick(std::chrono::milliseconds(1000), 40);
    EXPECT_TRUE(c.waveformLive());
    EXPECT_EQ(c.recordingLevel(), 40);
    // Stopping moves on to the review of the note. Voice mode stays active there until the note is
    // sent or discarded.
    await(c.stopVoice());
    ASSERT_TRUE(c.recordedVoice());
    EXPECT_TRUE(c.voiceActive());

    control.scriptReply(static_cast<int32_t>(NativeCoreFunctionId::SendMessage), errorReply("send_failed: no"));
    // The failure does not come out of this await. The controller handles it and goes back to the
    // review, so the same note can be sent again.
    await(c.sendVoice(), std::chrono::seconds(20));
    EXPECT_TRUE(c.recordedVoice()) << "a failed send returns to review";
    EXPECT_TRUE(c.voiceActive());
    EXPECT_FALSE(c.replyTo()) << "the reply target does not come back";
    await(c.sendVoice(), std::chrono::seconds(20));
    EXPECT_FALSE(c.voiceActive());
    ASSERT_EQ(sends().size(), 2u);
    // The first try took the reply target with it, which is why the composer no longer has one
    // afterwards.
    EXPECT_EQ(sends()[0].args[4], "$r");
    EXPECT_EQ(sends()[1].args[3], "audio");
    // Each of the two tries stops the player of this note before it goes out, so it does not play
    // on while being sent.
    EXPECT_EQ(stoppedPlayers, (QStringList{QStringLiteral("note-1"), QStringLiteral("note-1")}));
    const QStringList voice = usageLines(QStringLiteral("voiceSend"));
    ASSERT_EQ(voice.size(), 2);
    // The failed try is compared by its beginning only, as the error text follows ok=0. On success
    // that place is empty, which leaves the two spaces in the line below.
    EXPECT_TRUE(voice[0].startsWith(QStringLiteral("voiceSend 3000 audio/ogg; codecs=opus ok=0 ")));
    EXPECT_EQ(voice[1], QStringLiteral("voiceSend 3000 audio/ogg; codecs=opus ok=1  platform=TestOS"));
}

TEST_F(ChatComposerControllerTest, AFailedStartOrStopEndsVoiceModeAndDiscardCancels)
{
    auto& c = open();
    // A start that fails must not leave the composer in voice mode, since there is no recording to
    // stop or discard.
    recorder.failStart = true;
    await(c.startVoice());
    EXPECT_FALSE(c.voiceActive());
    EXPECT_EQ(usageLines(QStringLiteral("voiceNoteBlocked")).size(), 1);
    recorder.failStart = false;
    // The start works this time and the stop fails, so voice mode ends with no note to review.
    recorder.failStop = true;
    await(c.startVoice());
    await(c.stopVoice());
    EXPECT_FALSE(c.voiceActive());
    EXPECT_FALSE(c.recordedVoice());
    recorder.failStop = false;
    // Drops the calls of the two failed rounds, so the comparison below sees the discarded
    // recording alone.
    recorder.calls.clear();
    await(c.startVoice());
    await(c.discardVoice());
    EXPECT_FALSE(c.voiceActive());
    // Discarding goes through cancel and never through stop, so no finished note is produced.
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("start"), QStringLiteral("cancel")}));
    EXPECT_EQ(usageLines(QStringLiteral("voiceNoteDiscarded")).size(), 1);
}

TEST_F(ChatComposerControllerTest, TheAiDraftIsCountedAsSentOrEdited)
{
    auto& c = open();
    c.acceptAiDraft(QStringLiteral("Polite words"));
    EXPECT_EQ(c.text(), QStringLiteral("Polite words"));
    await(c.send(), std::chrono::seconds(10));
    c.acceptAiDraft(QStringLiteral("Polite words"));
    // Differs from the accepted draft by one character, which is enough to count as edited.
    type(QStringLiteral("Polite words!"));
    await(c.send(), std::chrono::seconds(10));
    // The trailing space matters: without it the filter would also match aiDraftSentEdited and
    // find two lines.
    EXPECT_EQ(usageLines(QStringLiteral("aiDraftSent ")).size(), 1);
    EXPECT_EQ(usageLines(QStringLiteral("aiDraftSentEdited")).size(), 1);
    EXPECT_FALSE(c.aiDraftText());
}

TEST_F(ChatComposerControllerTest, TilesFollowTheSlotState)
{
    auto& c = open(kStrictRoom);
    // Left unresolved, so the first tile stays in the picking state while the two files after it
    // are checked against the 10-byte limit: 64 bytes fail and 5 pass.
    const int picking = c.beginSlot();
    addReadySlot(pdf(QStringLiteral("big.pdf"), 64));
    addReadySlot(pdf(QStringLiteral("ok.pdf"), 5));
    const QVariantList tiles = c.attachmentsList();
    ASSERT_EQ(tiles.size(), 3);
    const QStringList states = {tiles[0].toMap().value(QStringLiteral("state")).toString(),
                                tiles[1].toMap().value(QStringLiteral("state")).toString(),
                                tiles[2].toMap().value(QStringLiteral("state")).toString()};
    EXPECT_EQ(states, (QStringList{QStringLiteral("picking"), QStringLiteral("rejected"), QStringLiteral("ready")}));
    EXPECT_EQ(tiles[1].toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("other"));
    // A failed pick removes its slot altogether, just as a cancelled one does, and leaves no tile
    // showing an error.
    c.failSlot(picking);
    EXPECT_EQ(c.attachmentsList().size(), 2);
}


TEST_F(ChatComposerControllerTest, TheScopeHandsItsControllerToTheViewsBelowIt)
{
    auto& c = open();
    // The items are declared from the parent down, so at the end of the test each child is
    // destroyed before its parent.
    chatui::ChatComposerScope scope;
    QQuickItem middle(&scope);
    // Two levels below the scope, so the lookup has to climb past an item that is no scope itself.
    QQuickItem view(&middle);
    QQuickItem outside;
    int changes = 0;
    QObject::connect(&scope, &chatui::ChatComposerScope::controllerChanged, [&] { ++changes; });
    EXPECT_EQ(chatui::ChatComposerScope::maybeOf(&view), nullptr);
    scope.setController(&c);
    scope.setController(&c);
    EXPECT_EQ(changes, 1) << "the same controller tells no one";
    EXPECT_EQ(chatui::ChatComposerScope::maybeOf(&view), &c);
    EXPECT_EQ(&chatui::ChatComposerScope::of(&view), &c);
    EXPECT_EQ(chatui::ChatComposerScope::maybeOf(&outside), nullptr);
    // The two lookups differ when no scope is found: maybeOf returns null, while of throws, so a
    // view that cannot do without a controller fails at once.
    EXPECT_THROW(chatui::ChatComposerScope::of(&outside), StateError);
}

} // namespace pellum::test
