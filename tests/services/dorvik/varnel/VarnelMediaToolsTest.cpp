// describe_image, transcribe_voice_note and read_document over the media cache: each file
// is read once, what is remembered where, the limits, and every answer text; the cache over
// the real readings table in a temporary app.sqlite.
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/data/DorvikMediaReadingDataAccess.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelMediaCache.h"
#include "services/dorvik/varnel/tools/VarnelMediaTools.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/files/models/AppFile.h"
#include "tests/services/dorvik/DorvikStoreFixture.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QFile>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellum::dorvik::varnel::test {
namespace {

using ::pellum::test::await;
using ::pellum::test::settle;
using chat::ChatContentType;
using chat::ChatEvent;

// Checks how chat images, voice notes and PDFs become text. A test registers a message, calls a
// tool or its read function, and the reading goes through the cache: session memory first, then
// the stored table, then download, checks and the model. FakeMedia supplies the steps outside the
// cache and counts them, so a test can tell a remembered answer from a new one. Successful
// readings are stored by media key; answers about a document itself last for the session, and
// other failures are not kept. Messages with the same upload URL share a reading.
ChatEvent message(const QString& id, ChatContentType type, std::optional<QString> url = std::nullopt,
                  std::optional<qint64> declaredSize = std::nullopt)
{
    ChatEvent::Fields fields;
    fields.id = id;
    fields.roomId = QStringLiteral("!anna");
    fields.senderId = QStringLiteral("@anna:x.org");
    fields.senderName = QStringLiteral("Anna");
    fields.content = QStringLiteral("file");
    fields.contentType = type;
    fields.serverTs = QDateTime::fromMSecsSinceEpoch(1767603600000, Qt::UTC);
    fields.mediaUrl = std::move(url);
    // Tests whether a size was given, not its value. Without one the event has no media info, so a
    // size limit can be applied only after the download.
    if (declaredSize)
        fields.mediaInfo = chat::ChatMediaInfo::forContentType(type, QJsonObject{{"size", *declaredSize}});
    return ChatEvent(std::move(fields));
}

//! The download, the media library and the model service, with settable answers and
//! counters; files are real files in a temporary folder.
struct FakeMedia
{
    // Deleted with this object, files included, so a FakeMedia has to outlive the readings that
    // use its files.
    QTemporaryDir dir;
    MediaModalities support{MediaModality::image, MediaModality::audio, MediaModality::document};
    //! What the download answers; null: the download failed.
    std::shared_ptr<files::AppFile> file;
    // Wins over `file`: when set, the download throws before the file is looked at.
    bool downloadThrows = false;
    //! What the image preparation answers; unset: the image as it is.
    std::shared_ptr<files::ImageFile> prepared;
    //! What a remux answers.
    std::shared_ptr<files::AudioFile> remuxed;
    // The page count a PDF reports; a test uses -1 for a PDF that cannot be opened.
    int pages = 1;
    std::exception_ptr modelError;
    QString answer = QStringLiteral("A tabby cat on a red mat.");
    //! Set: the model's answers wait for it.
    std::shared_ptr<Completer<void>> gate;

    // Counted on entry, so attempts that fail or are still waiting are included.
    int downloads = 0;
    int modelCalls = 0;
    int remuxes = 0;
    std::vector<std::optional<QString>> extras;
    std::vector<QString> mimeTypes;
    std::vector<QString> previews;

    // Makes a file of exactly `size` bytes by resizing it, so files over the limit need no
    // content. Writing a name again truncates the same file: two calls of image() give two objects
    // over the one path "photo", which then has the size of the last call.
    QString write(const QString& name, qint64 size)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || !out.resize(size))
            throw std::runtime_error("cannot write the test file");
        return path;
    }
    // The name has no extension, so the container passed in is what tells the file's type.
    std::shared_ptr<files::ImageFile> image(qint64 size = 2048, files::ImageContainer container = files::ImageContainer::jpg)
    {
        return std::make_shared<files::ImageFile>(write(QStringLiteral("photo"), size), QStringLiteral("photo"), container,
                                                  640, 480);
    }
    std::shared_ptr<files::AudioFile> audio(const QString& name, files::AudioContainer container, files::AudioCodec codec,
                                            qint64 size = 4096)
    {
        return std::make_shared<files::AudioFile>(write(name, size), name, container, codec, std::chrono::seconds(7));
    }
    std::shared_ptr<files::PdfFile> pdf(qint64 size = 8192)
    {
        return std::make_shared<files::PdfFile>(write(QStringLiteral("doc.pdf"), size), QStringLiteral("doc.pdf"),
                                                files::PdfFormat::pdf);
    }

    // Stands behind all three kinds of reading. The call and its arguments are recorded before the
    // gate, so a test can wait for modelCalls to rise while the answer is still held back. The
    // error and the answer are looked up after the gate, so their values at release are the ones
    // that count.
    Future<QString> model(std::optional<QString> extra, QString mimeType)
    {
        ++modelCalls;
        extras.push_back(std::move(extra));
        mimeTypes.push_back(std::move(mimeType));
        if (gate) {
            // Kept in the coroutine's frame so that it lives through the wait, even if the test
            // resets `gate` meanwhile.
            Future<void> waiting = gate->future();
            co_await waiting;
        }
        if (modelError)
            std::rethrow_exception(modelError);
        co_return answer;
    }

    // Can be called for each reading: the results all point back to this object and so share its
    // counters and settings. Changing a setting therefore also affects ports handed out earlier.
    VarnelMediaReads reads()
    {
        VarnelMediaReads r;
        r.download = [this](ChatEvent) -> Future<std::shared_ptr<files::AppFile>> {
            // Counted before the possible throw, so a download that raises still shows as an
            // attempt.
            ++downloads;
            if (downloadThrows)
                throw std::runtime_error("the key of this chat is missing");
            co_return file;
        };
        r.mediaSupport = [this] { return Future<MediaModalities>::ready(support); };
        r.prepareImage = [this](std::shared_ptr<files::ImageFile> given) {
            return Future<std::shared_ptr<files::ImageFile>>::ready(prepared ? prepared : given);
        };
        // A null `remuxed`, the default, stands for a conversion that failed.
        r.remuxAudio = [this](std::shared_ptr<files::AudioFile>) {
            ++remuxes;
            return Future<std::shared_ptr<files::AudioFile>>::ready(remuxed);
        };
        r.pdfPageCount = [this](QString) { return Future<int>::ready(pages); };
        r.describeImage = [this](QByteArray, std::optional<QString>, std::optional<QString> focus, QString mime) {
            return model(std::move(focus), std::move(mime));
        };
        r.transcribeAudio = [this](QByteArray, double, std::optional<QString> hint, QString mime) {
            return model(std::move(hint), std::move(mime));
        };
        // This port is given no MIME type, so the PDF type is recorded for it; the focus is the
        // second of its optional strings that follow the file's bytes and is the one kept.
        r.readDocument = [this](QByteArray, std::optional<QString>, std::optional<QString>, std::optional<QString> focus,
                                int) { return model(std::move(focus), QStringLiteral("application/pdf")); };
        return r;
    }
};

class VarnelMediaToolsTest : public pellum::test::DorvikStoreTest
{
protected:
    // Each call gives a cache with a session memory of its own over the same table, which is how
    // tests tell the two apart. The table's access object is fetched through a callable, so
    // nothing here touches the store while `shared` is being initialised, before SetUp has run.
    VarnelMediaCache cache()
    {
        return VarnelMediaCache([this] { return &local().mediaReadingsDao(); });
    }
    //! The tool \a make builds over the shared cache, called on \a arguments.
    ToolAnswer call(const DorvikLlmTool& tool, const std::string& arguments)
    {
        // Collects the progress texts, so a test can see that a remembered answer shows none.
        const ToolPreviewCallback preview = [this](const std::string& text, const std::optional<std::string>&) {
            media.previews.push_back(QString::fromStdString(text));
        };
        return await(tool.handler()("call_1", Json::parse(arguments), preview, conversation));
    }
    // For calls expected to be turned down because of their arguments. It gives "" when the call
    // succeeds, so comparing with a full text also proves that there was a refusal.
    std::string refusal(const DorvikLlmTool& tool, const std::string& arguments)
    {
        return validationFailure([&] { call(tool, arguments); });
    }
    // Makes a message known to the tools, which look ids up in this registry. Showing the same id
    // again replaces the earlier message.
    void show(const ChatEvent& event)
    {
        registry->messages[event.id()] =
            std::make_shared<const DorvikRoomMessageExtended>(std::make_shared<const ChatEvent>(event), "<chat_message/>");
    }
    // Builds a new tool at each call, but over the same cache, media and registry, so what one
    // call remembers is there for the next.
    DorvikLlmTool describe() { return VarnelMediaTools::describeImage(shared, media.reads(), "describe_image", registry); }
    DorvikLlmTool transcribe()
    {
        return VarnelMediaTools::transcribeVoiceNote(shared, media.reads(), "transcribe_voice_note", registry);
    }
    DorvikLlmTool readDocument() { return VarnelMediaTools::readDocument(shared, media.reads(), "read_document", registry); }
    // Goes to the reading directly, past the registry, so the message need not be shown first.
    QString readPdf(const ChatEvent& event) { return await(VarnelMediaTools::readDocumentText(shared, event, media.reads())); }
    std::size_t storedRows() { return query("SELECT media_key FROM dorvik_media_readings").size(); }

    FakeMedia media;
    std::shared_ptr<DorvikMessageRegistry> registry = std::make_shared<DorvikMessageRegistry>();
    std::shared_ptr<DorvikLlmConversation> conversation = DorvikLlmConversation::withSystemPrompt("system");
    VarnelMediaCache shared = cache();
};

// The focus shapes the first reading but is not part of its key. A second question about the same
// picture, with another focus, gets the first answer back.
TEST_F(VarnelMediaToolsTest, AnImageIsDescribedOnceWhateverTheFocus)
{
    media.file = media.image();
    show(message("$p", ChatContentType::image, QStringLiteral("mxc://x/cat")));
    const ToolAnswer first = call(describe(), R"({"message_id": "$p", "focus": "the mat's colour"})");
    EXPECT_EQ(first.text, "A tabby cat on a red mat.");
    EXPECT_FALSE(first.payload.has_value());
    EXPECT_EQ(media.previews, (std::vector<QString>{"Looking at the image..."}));
    EXPECT_EQ(media.extras, (std::vector<std::optional<QString>>{QStringLiteral("the mat's colour")}));
    EXPECT_EQ(media.mimeTypes, (std::vector<QString>{"image/jpeg"}));

    // Changed so that a second reading would also show in the text, not just in the counters.
    media.answer = QStringLiteral("never asked");
    EXPECT_EQ(call(describe(), R"({"message_id": "$p", "focus": "the cat"})").text, "A tabby cat on a red mat.");
    EXPECT_EQ(media.modelCalls, 1);
    EXPECT_EQ(media.downloads, 1);
    EXPECT_EQ(media.previews.size(), 1u) << "a remembered reading shows no progress";

    // A forward of the same upload shares the reading.
    show(message("$fwd", ChatContentType::image, QStringLiteral("mxc://x/cat")));
    EXPECT_EQ(call(describe(), R"({"message_id": "$fwd"})").text, "A tabby cat on a red mat.");
    EXPECT_EQ(media.downloads, 1);

    // The row names the message that was read first, `$p`. The forward found the reading by the
    // shared URL and left the row as it was.
    const database::Rows rows = query("SELECT media_key, kind, content, event_id, room_id FROM dorvik_media_readings");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("media_key").toQString(), "mxc://x/cat");
    EXPECT_EQ(rows[0].at("kind").toQString(), "image");
    EXPECT_EQ(rows[0].at("content").toQString(), "A tabby cat on a red mat.");
    EXPECT_EQ(rows[0].at("event_id").toQString(), "$p");
    EXPECT_EQ(rows[0].at("room_id").toQString(), "!anna");
}

// `first` and `third` use one cache and share a single reading, while `second` has its own cache
// and cannot join them. Three callers therefore make two downloads and two model calls, and since
// both readings have the same media key the table ends up with one row.
TEST_F(VarnelMediaToolsTest, TwoCallsForOneFileShareOneDownloadAndOneReading)
{
    media.file = media.image();
    media.gate = std::make_shared<Completer<void>>();
    const ChatEvent photo = message("$p", ChatContentType::image, QStringLiteral("mxc://x/cat"));
    const ChatEvent forward = message("$q", ChatContentType::image, QStringLiteral("mxc://x/cat"));
    Future<QString> first = VarnelMediaTools::readImage(shared, photo, media.reads());
    // The cache object created here ends with this statement, yet its reading goes on and still
    // delivers its answer below.
    Future<QString> second = VarnelMediaTools::readImage(cache(), forward, media.reads());
    Future<QString> third = VarnelMediaTools::readImage(shared, forward, media.reads());
    EXPECT_TRUE(pellum::test::spinUntil([&] { return media.modelCalls == 2; })) << "another cache reads on its own";
    // Gives a third model call time to appear, if the third caller had wrongly started one.
    settle();
    EXPECT_EQ(media.modelCalls, 2);
    EXPECT_FALSE(first.isReady());
    EXPECT_FALSE(third.isReady()) << "the second caller of one cache waits for the running reading";
    media.gate->complete();
    EXPECT_EQ(await(first), "A tabby cat on a red mat.");
    EXPECT_EQ(await(second), "A tabby cat on a red mat.");
    EXPECT_EQ(await(third), "A tabby cat on a red mat.");
    EXPECT_EQ(media.downloads, 2);
    EXPECT_EQ(storedRows(), 1u);
}

TEST_F(VarnelMediaToolsTest, AFailedReadingEndsItsFlightSoALaterCallTriesAgain)
{
    media.file = media.image();
    media.gate = std::make_shared<Completer<void>>();
    // Thrown once the gate opens, by which time both callers are waiting on the same reading and
    // so receive the same failure.
    media.modelError = std::make_exception_ptr(ProviderException("boom", 500));
    const ChatEvent photo = message("$p", ChatContentType::image);
    Future<QString> first = VarnelMediaTools::readImage(shared, photo, media.reads());
    Future<QString> joined = VarnelMediaTools::readImage(shared, photo, media.reads());
    ASSERT_TRUE(pellum::test::spinUntil([&] { return media.modelCalls == 1; }));
    // The second caller looks in the stored readings first; once a later look has come
    // back, it has joined the running reading.
    EXPECT_EQ(await(shared.get(photo)), std::nullopt);
    settle();
    media.gate->complete();
    const QString failed = "This image could not be read right now. Tell the user, and work from the message text instead.";
    EXPECT_EQ(await(first), failed);
    EXPECT_EQ(await(joined), failed);
    // Still one call for two callers: the one that joined shares the failure and does not try on
    // its own.
    EXPECT_EQ(media.modelCalls, 1);
    // The next reading gets its answer without waiting.
    media.gate.reset();
    media.modelError = nullptr;
    EXPECT_EQ(await(VarnelMediaTools::readImage(shared, photo, media.reads())), "A tabby cat on a red mat.");
    EXPECT_EQ(media.modelCalls, 2);
}

TEST_F(VarnelMediaToolsTest, ClearingTheSessionWhileAReadingRunsStillStoresIt)
{
    media.file = media.image();
    media.gate = std::make_shared<Completer<void>>();
    const ChatEvent photo = message("$p", ChatContentType::image, QStringLiteral("mxc://x/cat"));
    Future<QString> running = VarnelMediaTools::readImage(shared, photo, media.reads());
    ASSERT_TRUE(pellum::test::spinUntil([&] { return media.modelCalls == 1; }));
    // Done while the model is still answering. The running reading must not depend on the session
    // memory it started from, or its result would be lost for the caller and the table.
    shared.clearSession();
    media.gate->complete();
    EXPECT_EQ(await(running), "A tabby cat on a red mat.");
    settle();
    EXPECT_EQ(storedRows(), 1u);

    // A new session finds the stored reading without a download; one of a file never read
    // reads it.
    shared.clearSession();
    EXPECT_EQ(await(VarnelMediaTools::readImage(shared, photo, media.reads())), "A tabby cat on a red mat.");
    EXPECT_EQ(media.downloads, 1);
    EXPECT_EQ(await(VarnelMediaTools::readImage(shared, message("$o", ChatContentType::image), media.reads())),
              "A tabby cat on a red mat.");
    EXPECT_EQ(media.downloads, 2);
}

// What the provider supports is checked before the download, so nothing is fetched in vain. The
// refusal is about the provider and not the file, so it is not kept and the same image is read
// once images are supported.
TEST_F(VarnelMediaToolsTest, AProviderWithoutImagesIsToldAndNotRemembered)
{
    media.file = media.image();
    media.support = {MediaModality::document};
    const ChatEvent photo = message("$p", ChatContentType::image);
    const QString refused = "<system>This image cannot be read right now — the AI provider currently in use does not "
                            "support image input. Tell the user you cannot see the image, and work from the message text "
                            "instead.</system>";
    EXPECT_EQ(await(VarnelMediaTools::readImage(shared, photo, media.reads())), refused);
    EXPECT_EQ(media.downloads, 0);
    media.support = {MediaModality::image};
    EXPECT_EQ(await(VarnelMediaTools::readImage(shared, photo, media.reads())), "A tabby cat on a red mat.");
}

// Goes through the ways a reading can fail, from the download to the model, each with its own
// answer text. None may be remembered, in the session or in the table, because the next attempt
// could succeed.
TEST_F(VarnelMediaToolsTest, ImageAndVoiceNoteFailuresAreAnsweredAndReadAgainLater)
{
    struct Case
    {
        const char* name;
        ChatContentType type;
        // Sets up a new FakeMedia whose defaults would give a successful reading, so a case
        // changes just what it is about.
        std::function<void(FakeMedia&)> arrange;
        QString expected;
    };
    const std::vector<Case> cases{
        {"download failed", ChatContentType::image, [](FakeMedia& m) { m.file = nullptr; },
         "This image could not be downloaded. Tell the user it is unavailable."},
        {"download raised", ChatContentType::image, [](FakeMedia& m) { m.downloadThrows = true; },
         "This image could not be opened: the key of this chat is missing"},
        {"not an image", ChatContentType::image, [](FakeMedia& m) { m.file = m.pdf(); },
         "The file on message `$m` is not a readable image."},
        {"prepared type not allowed", ChatContentType::image,
         [](FakeMedia& m) {
             m.file = m.image();
             // The type is judged on the prepared image, not the downloaded one: a JPEG that comes
             // back as BMP is refused as image/bmp.
             m.prepared = m.image(100, files::ImageContainer::bmp);
         },
         "This image is a image/bmp file, which cannot be read. Tell the user the format is unsupported."},
        {"image too large", ChatContentType::image,
         [](FakeMedia& m) {
             m.file = m.image();
             // One byte over the limit is enough to be refused, though the text, rounded to one
             // decimal, still says 12.0 MB.
             m.prepared = m.image(VarnelMediaTools::kMaxBytes + 1);
         },
         "This image is too large to read (12.0 MB)."},
        {"retried 415", ChatContentType::image,
         [](FakeMedia& m) {
             m.file = m.image();
             // The 415 is wrapped in a list behind a 503. It has to be found there to give the
             // answer about missing image support instead of the general "right now" one.
             m.modelError = std::make_exception_ptr(
                 RetryExhaustedException({std::make_exception_ptr(ProviderException("busy", 503)),
                                          std::make_exception_ptr(ProviderException("unsupported", 415))}));
         },
         "<system>This image cannot be read right now — the AI provider currently in use does not support image input. "
         "Tell the user you cannot see the image, and work from the message text instead.</system>"},
        {"voice note download failed", ChatContentType::audio, [](FakeMedia& m) { m.file = nullptr; },
         "This voice note could not be downloaded. Tell the user it is unavailable."},
        {"not audio", ChatContentType::audio, [](FakeMedia& m) { m.file = m.image(); },
         "The file on message `$m` is not a readable audio file."},
        {"remux failed", ChatContentType::audio,
         [](FakeMedia& m) {
             m.file = m.audio("note.m4a", files::AudioContainer::mp4, files::AudioCodec::none);
             // Without a converted copy the answer names the type of the original file, audio/mp4.
             m.remuxed = nullptr;
         },
         "This voice note is a audio/mp4 file, which cannot be transcribed. Tell the user the format is unsupported."},
        {"voice note too long", ChatContentType::audio,
         [](FakeMedia& m) {
             m.file = m.audio("note.ogg", files::AudioContainer::ogg, files::AudioCodec::opus, VarnelMediaTools::kMaxBytes + 1);
         },
         "This voice note is too long to transcribe (12.0 MB)."},
        {"unsupported media", ChatContentType::audio,
         [](FakeMedia& m) {
             m.file = m.audio("note.ogg", files::AudioContainer::ogg, files::AudioCodec::opus);
             // Leads to the same kind of answer as a 415 does for images, while the plain 500 in
             // the next case gives the general one.
             m.modelError = std::make_exception_ptr(UnsupportedMediaException("audio/ogg", "demo"));
         },
         "<system>This voice note cannot be transcribed right now — the AI provider currently in use does not support "
         "audio input. Tell the user you cannot listen to it, and work from the message text instead.</system>"},
        {"model failed", ChatContentType::audio,
         [](FakeMedia& m) {
             m.file = m.audio("note.ogg", files::AudioContainer::ogg, files::AudioCodec::opus);
             m.modelError = std::make_exception_ptr(ProviderException("boom", 500));
         },
         "This voice note could not be transcribed right now. Tell the user, and work from the message text instead."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMedia fresh;
        c.arrange(fresh);
        VarnelMediaCache own = cache();
        // The case name goes into the URL, so that cases have different media keys and cannot find
        // one another's readings in the shared table.
        const ChatEvent event = message("$m", c.type, QStringLiteral("mxc://x/") + QString::fromUtf8(c.name));
        const auto read = [&] {
            return await(c.type == ChatContentType::image ? VarnelMediaTools::readImage(own, event, fresh.reads())
                                                          : VarnelMediaTools::readVoiceNote(own, event, fresh.reads()));
        };
        EXPECT_EQ(read(), c.expected);
        // Compared relatively: a case that downloaded once on the first read must have downloaded
        // twice after the second.
        const int downloads = fresh.downloads;
        EXPECT_EQ(read(), c.expected);
        EXPECT_EQ(fresh.downloads, 2 * downloads) << "a failure is not remembered";
        EXPECT_FALSE(own.reading(VarnelMediaCache::keyOf(event)));
    }
    EXPECT_EQ(storedRows(), 0u);
}

// MP4 with AAC is not a form sent to the model as it is, so it is converted to Ogg with Opus
// first. The model must be told the type of the copy, audio/ogg, and not that of the download.
TEST_F(VarnelMediaToolsTest, AVoiceNoteOutsideTheTableIsRemuxedAndItsCopyRemoved)
{
    media.file = media.audio("note.m4a", files::AudioContainer::mp4, files::AudioCodec::aac);
    // A real file on disk, so that its absence after the reading proves it was removed.
    media.remuxed = media.audio("copy.ogg", files::AudioContainer::ogg, files::AudioCodec::opus);
    media.answer = QStringLiteral("Pick me up at six.");
    show(message("$v", ChatContentType::audio));
    EXPECT_EQ(call(transcribe(), R"({"message_id": "$v", "hint": "Anna"})").text, "Pick me up at six.");
    EXPECT_EQ(media.remuxes, 1);
    EXPECT_EQ(media.mimeTypes, (std::vector<QString>{"audio/ogg"}));
    EXPECT_EQ(media.extras, (std::vector<std::optional<QString>>{QStringLiteral("Anna")}));
    EXPECT_EQ(media.previews, (std::vector<QString>{"Listening to the voice note..."}));
    EXPECT_FALSE(QFile::exists(media.remuxed->path())) << "the decrypted copy goes when the reading ends";
    EXPECT_TRUE(QFile::exists(media.file->path())) << "the downloaded file stays in the media cache";

    // A container of the table goes as it is, named as the model knows it.
    media.file = media.audio("note.mp3", files::AudioContainer::mp3, files::AudioCodec::mp3);
    // A new id without a URL, so this note is not answered from the reading of `$v`.
    show(message("$w", ChatContentType::audio));
    call(transcribe(), R"({"message_id": "$w"})");
    EXPECT_EQ(media.remuxes, 1);
    EXPECT_EQ(media.mimeTypes.back(), "audio/mp3");
    EXPECT_TRUE(QFile::exists(media.file->path()));
}

// Unlike the failures of images and voice notes, these answers describe the file itself and would
// come out the same again. They are kept for the session to spare a download, but not stored, so a
// new session looks at the file once more.
TEST_F(VarnelMediaToolsTest, DocumentAnswersAboutTheFileHoldForTheSessionOnly)
{
    struct Case
    {
        const char* name;
        std::optional<qint64> declared;
        std::function<void(FakeMedia&)> arrange;
        QString expected;
        // How many downloads the first read makes: 0 when the declared size is enough to refuse
        // the document.
        int downloads;
    };
    const QString pageLimit = "This PDF is 21 pages long, over the 20-page limit, so it was not read. Tell the user how "
                              "long it is and that it is too large for you to go through. Reading it again will not help "
                              "— do not call this tool on it a second time.";
    const std::vector<Case> cases{
        {"declared too large", VarnelMediaTools::kMaxBytes + 1, [](FakeMedia& m) { m.file = m.pdf(); },
         "This document is too large to read (12.0 MB). Tell the user its size is beyond what you can open.", 0},
        {"21 pages", std::nullopt,
         [](FakeMedia& m) {
             m.file = m.pdf();
             // One page over the limit of 20.
             m.pages = 21;
         },
         pageLimit, 1},
        {"unopenable", std::nullopt,
         [](FakeMedia& m) {
             m.file = m.pdf();
             m.pages = -1;
         },
         "This PDF could not be opened — it may be password-protected or damaged. Tell the user it cannot be read, and "
         "work from the message text instead.",
         1},
        {"not a PDF", std::nullopt, [](FakeMedia& m) { m.file = m.image(); },
         "The file on message `$d` is a image/jpeg file, not a PDF. Only PDFs can be read — tell the user this one "
         "cannot be opened.",
         1},
        {"declared small, bytes over the limit", 1000,
         [](FakeMedia& m) { m.file = m.pdf(VarnelMediaTools::kMaxBytes + 1); },
         "This document is too large to read (12.0 MB). Tell the user its size is beyond what you can open.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMedia fresh;
        c.arrange(fresh);
        VarnelMediaCache own = cache();
        const ChatEvent event =
            message("$d", ChatContentType::file, QStringLiteral("mxc://x/") + QString::fromUtf8(c.name), c.declared);
        EXPECT_EQ(await(VarnelMediaTools::readDocumentText(own, event, fresh.reads())), c.expected);
        EXPECT_EQ(await(VarnelMediaTools::readDocumentText(own, event, fresh.reads())), c.expected);
        EXPECT_EQ(fresh.downloads, c.downloads) << "the second call answers from the session";
        // These answers come from the checks, before the model is asked.
        EXPECT_EQ(fresh.modelCalls, 0);
        own.clearSession();
        EXPECT_EQ(await(VarnelMediaTools::readDocumentText(own, event, fresh.reads())), c.expected);
        // Doubles the count of the first session: 1 becomes 2, and 0 stays 0 because the declared
        // size refuses the document again.
        EXPECT_EQ(fresh.downloads, 2 * c.downloads) << "a new session looks at the file again";
    }
    EXPECT_EQ(storedRows(), 0u);
}

// Both limits are inclusive: 20 pages and exactly kMaxBytes, declared and real, are still read.
// The second half shows that answers caused by the provider are not held for the session, unlike
// those about the file.
TEST_F(VarnelMediaToolsTest, DocumentsAtTheLimitsAreRead)
{
    media.answer = QStringLiteral("Invoice 1042: 3 chairs, total 240.00 EUR.");
    media.pages = 20;
    media.file = media.pdf(VarnelMediaTools::kMaxBytes);
    show(message("$d", ChatContentType::file, QStringLiteral("mxc://x/invoice"), VarnelMediaTools::kMaxBytes));
    EXPECT_EQ(call(readDocument(), R"({"message_id": "$d", "focus": "the total"})").text,
              "Invoice 1042: 3 chairs, total 240.00 EUR.");
    EXPECT_EQ(media.previews, (std::vector<QString>{"Reading the document..."}));
    EXPECT_EQ(media.extras, (std::vector<std::optional<QString>>{QStringLiteral("the total")}));
    const database::Rows rows = query("SELECT kind FROM dorvik_media_readings");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("kind").toQString(), "document");

    // From here on a different message is used, so the reading of `$d` cannot answer for it. The
    // same `$e` is asked three times and succeeds at last, which it could not if one of the two
    // failures had been kept.
    media.support = {MediaModality::image};
    EXPECT_EQ(readPdf(message("$e", ChatContentType::file)),
              "<system>This document cannot be read right now — the AI provider currently in use does not support "
              "document input. Tell the user you cannot open it, and work from the message text instead.</system>");
    media.support = {MediaModality::document};
    media.modelError = std::make_exception_ptr(ProviderException("boom", 500));
    EXPECT_EQ(readPdf(message("$e", ChatContentType::file)),
              "This document could not be read right now. Tell the user, and work from the message text instead.");
    media.modelError = nullptr;
    EXPECT_EQ(readPdf(message("$e", ChatContentType::file)), "Invoice 1042: 3 chairs, total 240.00 EUR.");
}

// Ids are checked against the registry and then against the kind of message, before anything is
// downloaded. The refusal for an unknown id lists the known ones, so that the model can correct
// itself; with an empty registry it says how to get some.
TEST_F(VarnelMediaToolsTest, TheToolsNameOnlyMessagesOfTheirKind)
{
    show(message("e1", ChatContentType::text));
    show(message("v1", ChatContentType::video));
    EXPECT_EQ(refusal(describe(), R"({"message_id": "e1"})"), "Chat message `e1` is a text message, not an image.");
    EXPECT_EQ(refusal(transcribe(), R"({"message_id": "v1"})"), "Chat message `v1` is a video message, not a voice note.");
    EXPECT_EQ(refusal(readDocument(), R"({"message_id": "zz"})"),
              "No chat message with id `zz` is in this conversation. Available ids: e1, v1");
    registry->clear();
    EXPECT_EQ(refusal(describe(), R"({"message_id": "e1"})"),
              "No chat message with id `e1` is in this conversation. Available ids: none — attach chat messages, or "
              "pull them with a chat tool first");
    EXPECT_EQ(media.downloads, 0);
}

// The table is a convenience: a failed lookup counts as not found and a failed store is swallowed.
// The reading still succeeds and the session memory answers the second call.
TEST_F(VarnelMediaToolsTest, ATableThatFailsCostsOnlyANewReading)
{
    media.file = media.image();
    // Makes access to the database fail, for the lookup as well as for storing the result.
    m_core.failAcquire = true;
    const ChatEvent photo = message("$p", ChatContentType::image, QStringLiteral("mxc://x/cat"));
    EXPECT_EQ(await(VarnelMediaTools::readImage(shared, photo, media.reads())), "A tabby cat on a red mat.");
    EXPECT_EQ(await(VarnelMediaTools::readImage(shared, photo, media.reads())), "A tabby cat on a red mat.");
    EXPECT_EQ(media.modelCalls, 1) << "the session keeps what the table could not";
    // Has to be lifted before storedRows(), which queries the same database.
    m_core.failAcquire = false;
    EXPECT_EQ(storedRows(), 0u);

    query("DROP TABLE dorvik_media_readings");
    // A new cache has no session memory to answer from, so the lookup must reach the dropped table
    // and come back empty instead of throwing.
    VarnelMediaCache later = cache();
    EXPECT_EQ(await(later.get(photo)), std::nullopt);
}

TEST_F(VarnelMediaToolsTest, MegabytesAreWrittenWithOneDecimal)
{
    // A megabyte is 1,048,576 bytes here: 12,990,000 divided by that is 12.39, written as 12.4,
    // where a divisor of 1,000,000 would give 13.0.
    EXPECT_EQ(VarnelMediaTools::_megabytes(12'990'000), "12.4");
    EXPECT_EQ(VarnelMediaTools::_megabytes(VarnelMediaTools::kMaxBytes), "12.0");
    EXPECT_EQ(VarnelMediaTools::_megabytes(0), "0.0");
}

} // namespace
} // namespace pellum::dorvik::varnel::test
