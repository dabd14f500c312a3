// The share sheet's state on scripted ports and virtual time: the send table (files, text,
// caption rule, the step that fails -> messages, mark, snack bar, reports), a send that
// outlives the closed sheet, the downloads one at a time with their limit and retry, and
// the stack of thumbnails with two and with four files.
#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/share/ShareToChatReports.h"
#include "features/chat/share/ShareToChatState.h"
#include "services/files/models/AppFile.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>

using namespace pellum;
using namespace pellum::test;
using namespace std::chrono_literals;
using chatui::ShareToChatState;

namespace {

// The type ends up in the reports: "direct" is reported as chat_type=dm and "group" as
// chat_type=group.
chat::ChatRoom shareRoom(const QString& id, const QString& name, const QString& type)
{
    chat::ChatRoom::Fields f;
    f.name = name;
    f.type = type;
    return chat::ChatRoom(id, std::move(f));
}

//! The chats \a rooms, all of them for every search.
chatui::ForwardRoomPorts roomPortsOf(std::vector<chat::ChatRoom> rooms)
{
    chatui::ForwardRoomPorts ports;
    // The lambdas hold their own copy of the rooms, so the ports stay usable after the argument of
    // roomPortsOf() is gone.
    ports.searchRoomIds = [rooms](const QString&) {
        std::vector<QString> ids;
        for (const auto& r : rooms)
            ids.push_back(r.id());
        return Future<std::vector<QString>>::ready(ids);
    };
    // Ids that are not among the rooms are left out of the answer rather than reported as an
    // error.
    ports.fetchRoomsByIds = [rooms](const QSet<QString>& ids) {
        std::map<QString, chat::ChatRoom> found;
        for (const auto& r : rooms)
            if (ids.contains(r.id()))
                found.emplace(r.id(), r);
        return Future<std::map<QString, chat::ChatRoom>>::ready(found);
    };
    return ports;
}

// A file that exists only in storage. Its localFile is left unset, so the sheet has to download
// it; the download test sets that field by hand for the one file that must not be.
files::RemoteFile storedFile(const QString& name)
{
    files::RemoteFile file;
    file.name = name;
    file.bucket = QStringLiteral("users");
    file.path = QStringLiteral("u1/") + name;
    file.fileType = name.endsWith(QLatin1String(".png")) ? files::FileType::image : files::FileType::document;
    return file;
}

//! Which step of a send fails.
enum class ShareStep { none, check, convert, upload, text };

//! Scripted ports over virtual time: downloads answer as told, images convert into new
//! copies, uploads take 100 ms and report half way, and every call is logged.
class ShareToChatFixture : public ::testing::Test
{
protected:
    // The lambdas capture the fixture and read failing, captionAllowed and downloads when they are
    // called. A test can therefore set these after construction, as long as it does so before the
    // step that they affect.
    ShareToChatFixture()
    {
        rooms = {shareRoom(QStringLiteral("!dm"), QStringLiteral("Carol"), QStringLiteral("direct")),
                 shareRoom(QStringLiteral("!team"), QStringLiteral("Team"), QStringLiteral("group"))};
        ports.rooms = roomPortsOf(rooms);
        ports.download = [this](files::RemoteFile file) -> Future<std::optional<QString>> {
            log << QStringLiteral("download %1").arg(file.name);
            // Files without an entry download normally, so a test lists only those that should
            // behave otherwise.
            const QString how = downloads.value(file.name, QStringLiteral("ok"));
            if (how == QLatin1String("hang")) {
                // The completer is kept in hanging and no test completes it, so the future stays
                // pending until the sheet's own time limit gives up on it.
                hanging.push_back({});
                return hanging.back().future();
            }
            // A download can fail in two ways, as a finished future without a path or as a future
            // holding an exception. The sheet must treat both as a failed file.
            if (how == QLatin1String("fail"))
                return Future<std::optional<QString>>::ready(std::nullopt);
            if (how == QLatin1String("throw"))
                return Future<std::optional<QString>>::failed(std::make_exception_ptr(std::runtime_error("offline")));
            // The file is written before the coroutine starts its delay, so it already exists on
            // disk when the path is delivered.
            return delayedPath(localFile(file.name));
        };
        // The name alone decides the kind: .png becomes an image and anything else a generic file.
        // That in turn decides whether transcodeForRoom makes a copy.
        ports.fileFromPath = [](QString path, QString name) {
            std::shared_ptr<files::AppFile> file;
            if (name.endsWith(QLatin1String(".png")))
                file = std::make_shared<files::ImageFile>(path, name, files::ImageContainer::png, 64, 64);
            else
                file = std::make_shared<files::GenericFile>(path, name, QStringLiteral("pdf"));
            return Future<std::shared_ptr<files::AppFile>>::ready(file);
        };
        ports.transcodeForRoom = [this](chat::ChatRoom, std::shared_ptr<files::AppFile> file) {
            // Checked before the kind of the file, so with this step set even a file that needs no
            // conversion fails here.
            if (failing == ShareStep::convert)
                return Future<std::shared_ptr<files::AppFile>>::failed(
                    std::make_exception_ptr(std::runtime_error("conversion failed")));
            // Other files come back as the same object. No new file is made for them, so there is
            // nothing to delete after the send.
            if (file->kind() != files::FileType::image)
                return Future<std::shared_ptr<files::AppFile>>::ready(file);
            // The copy is written next to the download as photo.png.jpg but keeps the name
            // photo.png. The log therefore shows the original name, while a deleted path ending in
            // .png.jpg can be told from the download.
            std::shared_ptr<files::AppFile> copy = std::make_shared<files::ImageFile>(
                localFile(file->name() + QStringLiteral(".jpg")), file->name(), files::ImageContainer::jpg, 64, 64);
            return Future<std::shared_ptr<files::AppFile>>::ready(copy);
        };
        // Throws straight from the call instead of returning a failed future, so the send has to
        // handle this kind of error as well.
        ports.validateFile = [this](const chat::ChatRoom&, const files::AppFile& file) {
            if (failing == ShareStep::check)
                throw std::runtime_error("File is too large: " + file.name().toStdString());
        };
        ports.supportsCaption = [this](const chat::ChatRoom&, const files::AppFile&) { return captionAllowed; };
        ports.sendAttachment = [this](chat::ChatRoom room, QString caption, std::shared_ptr<files::AppFile> file,
                                      chatui::ShareToChatPorts::UploadProgress progress) -> Future<void> {
            const QString name = file->name();
            log << QStringLiteral("upload %1 to %2 caption=%3").arg(name, room.id(), caption);
            // The counter moves only while uploads are set to fail, because && stops early
            // otherwise. With two files the first upload succeeds and the second one fails.
            const bool fails = failing == ShareStep::upload && ++uploadsStarted == 2;
            return upload(progress, name, fails);
        };
        ports.sendText = [this](chat::ChatRoom room, QString text) {
            log << QStringLiteral("text %1 to %2").arg(text, room.id());
            // The text is logged before it fails, so the expected messages include it. In the
            // table this error is reported as error_type=network, while the errors of the other
            // steps are reported as unknown.
            if (failing == ShareStep::text)
                return Future<void>::failed(std::make_exception_ptr(std::runtime_error("socket closed")));
            return Future<void>::ready();
        };
        // Only notes the path and leaves the file on disk.
        ports.deleteFile = [this](const QString& path) { deleted << path; };
        ports.reports = reports;
    }

    //! A small file of \a name in the test's folder.
    QString localFile(const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("content");
        return path;
    }

    // A coroutine that outlives the call, so it takes its path by value; a reference could dangle
    // once the 50 ms wait suspends it.
    static Future<std::optional<QString>> delayedPath(QString path)
    {
        Future<void> waiting = async::delay(50ms);
        co_await waiting;
        co_return path;
    }

    //! 100 ms of upload, reporting half way.
    Future<void> upload(chatui::ShareToChatPorts::UploadProgress progress, QString name, bool fails)
    {
        Future<void> first = async::delay(50ms);
        co_await first;
        progress(QStringLiteral("t"), 0.5);
        // The sheet may already be destroyed while an upload runs on, as in
        // ASendOutlivesTheClosedSheetAndStillCleansUpAndReports, so the state is read only if it
        // still exists.
        if (state)
            progressSeen << state->sendProgress();
        Future<void> second = async::delay(50ms);
        co_await second;
        // Logged before the throw, so a failing upload also runs its full 100 ms and leaves this
        // line.
        log << QStringLiteral("uploaded %1").arg(name);
        if (fails)
            throw std::runtime_error("upload failed");
    }

    //! Opens the sheet on \a names with \a text and waits until every file is ready.
    void openWith(const QStringList& names, const QString& text, bool withAnalytics = true)
    {
        state = std::make_unique<ShareToChatState>(ports);
        // Connected before open(), so no error shown along the way is missed.
        QObject::connect(state.get(), &ShareToChatState::errorShown,
                         [this](const QString& key) { snackbars << key; });
        std::vector<files::RemoteFile> files;
        for (const auto& name : names)
            files.push_back(storedFile(name));
        // Passing std::nullopt instead of a map switches off the reports of this sheet altogether.
        std::optional<QVariantMap> analytics;
        if (withAnalytics)
            analytics = QVariantMap{{QStringLiteral("method"), QStringLiteral("picker")}};
        state->open(std::move(files), text, analytics);
        // The 60 s are virtual and only bound the loop, so a sheet that never gets ready ends in a
        // failed test instead of a hang.
        clock.advanceUntil([this] { return !state->processing(); }, 60s);
        // A failed ASSERT leaves just this helper; the calling test carries on.
        ASSERT_EQ(state->picker().rooms().size(), rooms.size());
    }

    //! Runs virtual time until the send has ended.
    void finishSend()
    {
        // Needs a living state: once it is destroyed the condition stays false, so tests that
        // close the sheet by destroying it wait for the report lines instead.
        clock.advanceUntil([this] { return state && !state->sending(); }, 60s);
    }

    QTemporaryDir folder;
    // Time stands still until a test advances it. The delays in the ports run on it, and so do the
    // sheet's wait before a send and its download limit.
    async::FakeClock clock;
    std::vector<chat::ChatRoom> rooms;
    chatui::ShareToChatPorts ports;
    std::shared_ptr<chatui::RecordingShareToChatReports> reports = std::make_shared<chatui::RecordingShareToChatReports>();
    std::unique_ptr<ShareToChatState> state;
    QMap<QString, QString> downloads;
    // The completers of downloads scripted as "hang", kept so that their futures stay open.
    std::vector<Completer<std::optional<QString>>> hanging;
    ShareStep failing = ShareStep::none;
    bool captionAllowed = true;
    // Counts uploads only when failing is ShareStep::upload; in other tests it stays at 0.
    int uploadsStarted = 0;
    QStringList log;
    QStringList deleted;
    QStringList snackbars;
    // The sheet's sendProgress() right after each upload has reported its half, in the order of
    // the reports.
    QList<double> progressSeen;
};

struct ShareCase
{
    // Becomes the last part of the test's name, so it has to be unique and may hold only letters,
    // digits and underscores.
    const char* name;
    QStringList files;
    QString text;
    bool captionAllowed;
    ShareStep failing;
    // The upload and text lines of the log in the order they went out; empty when the send stopped
    // before any message.
    QStringList messages;
    const char* mark; // "sent", "failed" or ""
    bool snackbar;
    // The single line that the send must report, whether it succeeds or fails.
    QString report;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it
// the parameter would be printed as raw bytes.
void PrintTo(const ShareCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShareToChatSendTable : public ShareToChatFixture, public ::testing::WithParamInterface<ShareCase>
{
};

TEST_P(ShareToChatSendTable, SendsInOrderAndMarksTheRow)
{
    const ShareCase& c = GetParam();
    failing = c.failing;
    captionAllowed = c.captionAllowed;
    openWith(c.files, c.text);
    // Drops the download lines, so that an empty log below proves that the wait sent nothing.
    log.clear();
    ASSERT_TRUE(state->canSend());
    state->send(QStringLiteral("!dm"));
    // The state changes within the call to send(), before any time has passed, which is what
    // blocks a second tap.
    EXPECT_TRUE(state->sending());
    EXPECT_FALSE(state->canSend()) << "one send at a time";
    EXPECT_EQ(state->sendingRoomId(), QStringLiteral("!dm"));
    // The wait depends on the files alone: a send with files waits for kWaitWithFiles even if it
    // carries a text too.
    const auto wait = c.files.isEmpty() ? ShareToChatState::kWaitTextOnly : ShareToChatState::kWaitWithFiles;
    EXPECT_EQ(state->waitMs(), int(wait.count()));
    EXPECT_DOUBLE_EQ(state->delayWeight(), c.files.isEmpty() ? 0.9 : 0.6);
    // Stops 10 ms short of the end of the wait; finishSend() then runs the rest.
    clock.advance(wait - 10ms);
    EXPECT_TRUE(log.isEmpty()) << "nothing goes out during the wait";
    finishSend();

    QStringList messages;
    // The space after "upload" matters: it keeps out the "uploaded" lines, which mark the end of
    // an upload and are checked in a test of their own.
    for (const QString& line : log)
        if (line.startsWith(QLatin1String("upload ")) || line.startsWith(QLatin1String("text ")))
            messages << line;
    EXPECT_EQ(messages, c.messages);
    // An empty mark expects both to be false: the chat is neither sent nor failed, and its button
    // can be used again.
    EXPECT_EQ(state->isSent(QStringLiteral("!dm")), QLatin1String(c.mark) == QLatin1String("sent"));
    EXPECT_EQ(state->isFailed(QStringLiteral("!dm")), QLatin1String(c.mark) == QLatin1String("failed"));
    EXPECT_EQ(snackbars, c.snackbar ? QStringList{QStringLiteral("chat.input.error.send_failed")} : QStringList{});
    EXPECT_EQ(reports->lines(), QStringList{c.report});
    EXPECT_FALSE(state->sending());
    EXPECT_EQ(state->sendingRoomId(), QString());
    // Back to the send button only when the chat got no mark.
    EXPECT_EQ(state->canSend(), true);
    // Converted copies go, the downloaded copies stay.
    for (const QString& path : deleted)
        EXPECT_TRUE(path.endsWith(QLatin1String(".png.jpg"))) << path.toStdString();
    // A copy exists only where an image got through the conversion. It must be deleted even if a
    // later upload fails, so that row expects one deletion as well.
    const bool converted = c.files.contains(QStringLiteral("photo.png")) && c.failing != ShareStep::convert;
    EXPECT_EQ(deleted.size(), converted ? 1 : 0);
}

const QString kText = QStringLiteral("Hello there");
const QString kDm = QStringLiteral("!dm");

// The text travels as a caption only with exactly one file in a chat that supports captions;
// otherwise it follows as a message of its own after all files. The failures split by what may
// have gone out already. A refused file or a failed conversion stops before any message, so the
// chat gets no mark. Once an upload or the text fails, something may have arrived, so the chat is
// marked failed. If an upload fails, the text is held back. Each failure shows the snack bar.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShareToChatSendTable,
    ::testing::Values(
        ShareCase{"OneImageCarriesTheTextAsItsCaption", {QStringLiteral("photo.png")}, kText, true, ShareStep::none,
                  {QStringLiteral("upload photo.png to !dm caption=Hello there")}, "sent", false,
                  QStringLiteral("record_sent chat_type=dm file_count=1 method=picker text_edited=false")},
        ShareCase{"OneImageWithoutCaptionsSendsTheTextAfter", {QStringLiteral("photo.png")}, kText, false,
                  ShareStep::none,
                  {QStringLiteral("upload photo.png to !dm caption="), QStringLiteral("text Hello there to !dm")}, "sent",
                  false, QStringLiteral("record_sent chat_type=dm file_count=1 method=picker text_edited=false")},
        ShareCase{"TwoFilesGoSideBySideThenTheText", {QStringLiteral("photo.png"), QStringLiteral("notes.pdf")}, kText,
                  true, ShareStep::none,
                  {QStringLiteral("upload photo.png to !dm caption="), QStringLiteral("upload notes.pdf to !dm caption="),
                   QStringLiteral("text Hello there to !dm")},
                  "sent", false, QStringLiteral("record_sent chat_type=dm file_count=2 method=picker text_edited=false")},
        ShareCase{"TextOnly", {}, kText, true, ShareStep::none, {QStringLiteral("text Hello there to !dm")}, "sent",
                  false, QStringLiteral("record_sent chat_type=dm file_count=0 method=picker text_edited=false")},
        ShareCase{"OneFileWithoutText", {QStringLiteral("notes.pdf")}, QString(), false, ShareStep::none,
                  {QStringLiteral("upload notes.pdf to !dm caption=")}, "sent", false,
                  QStringLiteral("record_sent chat_type=dm file_count=1 method=picker text_edited=false")},
        ShareCase{"ARefusedFileSendsNothingAndLeavesNoMark", {QStringLiteral("notes.pdf")}, kText, true,
                  ShareStep::check, {}, "", true,
                  QStringLiteral("record_send_failed chat_type=dm error_type=unknown file_count=1 method=picker")},
        ShareCase{"AFailedConversionSendsNothingAndLeavesNoMark", {QStringLiteral("photo.png")}, kText, true,
                  ShareStep::convert, {}, "", true,
                  QStringLiteral("record_send_failed chat_type=dm error_type=unknown file_count=1 method=picker")},
        ShareCase{"AFailedUploadLetsTheOtherFinishAndKeepsTheText",
                  {QStringLiteral("photo.png"), QStringLiteral("notes.pdf")}, kText, true, ShareStep::upload,
                  {QStringLiteral("upload photo.png to !dm caption="), QStringLiteral("upload notes.pdf to !dm caption=")},
                  "failed", true,
                  QStringLiteral("record_send_failed chat_type=dm error_type=unknown file_count=2 method=picker")},
        ShareCase{"AFailedTextAfterTheFilesMarksTheChatFailed", {QStringLiteral("notes.pdf"), QStringLiteral("b.pdf")},
                  kText, true, ShareStep::text,
                  {QStringLiteral("upload notes.pdf to !dm caption="), QStringLiteral("upload b.pdf to !dm caption="),
                   QStringLiteral("text Hello there to !dm")},
                  "failed", true,
                  QStringLiteral("record_send_failed chat_type=dm error_type=network file_count=2 method=picker")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShareToChatFixture, UploadsEndBeforeTheTextAndFillTheProgressByParts)
{
    openWith({QStringLiteral("photo.png"), QStringLiteral("notes.pdf")}, kText);
    log.clear();
    state->send(QStringLiteral("!team"));
    finishSend();
    // Both uploads start before either one ends, so they run side by side, and the text goes out
    // only after the last "uploaded" line.
    EXPECT_EQ(log, (QStringList{QStringLiteral("upload photo.png to !team caption="),
                                QStringLiteral("upload notes.pdf to !team caption="), QStringLiteral("uploaded photo.png"),
                                QStringLiteral("uploaded notes.pdf"), QStringLiteral("text Hello there to !team")}));
    // Three parts (two files and the text): each half-uploaded file adds 0.5 / 3.
    ASSERT_EQ(progressSeen.size(), 2);
    EXPECT_NEAR(progressSeen[0], 0.5 / 3, 1e-9);
    // Both halves together make (0.5 + 0.5) / 3. The wait before the send has no share in this
    // number, although it is already over.
    EXPECT_NEAR(progressSeen[1], 1.0 / 3, 1e-9);
    EXPECT_EQ(reports->lines(),
              QStringList{QStringLiteral("record_sent chat_type=group file_count=2 method=picker text_edited=false")});
    // Another chat may be sent to afterwards; the sent one offers no second send.
    EXPECT_TRUE(state->canSend());
    // canSend() speaks for the whole sheet and is true here; the refusal comes from the mark on
    // this one chat.
    state->send(QStringLiteral("!team"));
    EXPECT_FALSE(state->sending());
}

TEST_F(ShareToChatFixture, NothingToSendDisablesEverySendAndAnEditedTextIsReported)
{
    // A text of blanks counts as no text, and without files there is nothing left to send.
    openWith({}, QStringLiteral("  "));
    EXPECT_FALSE(state->hasText());
    EXPECT_FALSE(state->canSend());
    // send() checks for itself and returns without effect, so a call that gets past a disabled
    // button does no harm.
    state->send(kDm);
    EXPECT_FALSE(state->sending());
    state->updateField(QStringLiteral("A new line"));
    EXPECT_TRUE(state->canSend());
    state->send(kDm);
    finishSend();
    // text_edited compares with the text the sheet was opened with; here the blanks were replaced
    // by a new line.
    EXPECT_EQ(reports->lines(),
              QStringList{QStringLiteral("record_sent chat_type=dm file_count=0 method=picker text_edited=true")});
}

TEST_F(ShareToChatFixture, ASendOutlivesTheClosedSheetAndStillCleansUpAndReports)
{
    openWith({QStringLiteral("photo.png")}, kText);
    // Watches for changes to the row marks; none may come from a send whose sheet is gone.
    bool marked = false;
    QObject::connect(state.get(), &ShareToChatState::marksChanged, [&marked] { marked = true; });
    state->send(kDm);
    // One second is well within the wait, so the sheet closes while the send is pending and no
    // upload has started.
    clock.advance(1s);
    // Closed while waiting: nothing was sent yet, so the close counts as unsent.
    state.reset();
    // The close is reported at once and on its own; the pending send keeps running without the
    // state and adds its report later.
    EXPECT_EQ(reports->lines(), QStringList{QStringLiteral("count sharePickerClosedUnsent 1")});
    // finishSend() cannot be used here because the state no longer exists, so the second report
    // line marks the end of the send.
    clock.advanceUntil([this] { return reports->lines().size() == 2; }, 60s);
    EXPECT_EQ(log.filter(QStringLiteral("upload ")), QStringList{QStringLiteral("upload photo.png to !dm caption=Hello there")});
    EXPECT_EQ(reports->lines().value(1),
              QStringLiteral("record_sent chat_type=dm file_count=1 method=picker text_edited=false"));
    // The converted copy belongs to the send, not to the sheet, and is removed although the sheet
    // closed first.
    EXPECT_EQ(deleted, QStringList{folder.filePath(QStringLiteral("photo.png.jpg"))});
    EXPECT_FALSE(marked);
    EXPECT_TRUE(snackbars.isEmpty());
}

TEST_F(ShareToChatFixture, AFailedSendAfterTheCloseIsReportedWithoutSnackBar)
{
    failing = ShareStep::upload;
    openWith({QStringLiteral("photo.png"), QStringLiteral("notes.pdf")}, kText);
    state->send(kDm);
    // Closed while the uploads run.
    clock.advance(4520ms);
    ASSERT_EQ(log.filter(QStringLiteral("upload ")).size(), 2);
    // dispose() closes the sheet but keeps the object, so the test can still ask it for marks
    // afterwards.
    state->dispose();
    clock.advanceUntil([this] { return reports->lines().size() == 2; }, 60s);
    // The first line comes from the close and the second from the send. The failure is still
    // reported, but the closed sheet gets neither mark nor snack bar.
    EXPECT_EQ(reports->lines().value(1),
              QStringLiteral("record_send_failed chat_type=dm error_type=unknown file_count=2 method=picker"));
    EXPECT_FALSE(state->isFailed(kDm));
    EXPECT_TRUE(snackbars.isEmpty());
    EXPECT_EQ(deleted, QStringList{folder.filePath(QStringLiteral("photo.png.jpg"))});
}

TEST_F(ShareToChatFixture, WithoutAnAnalyticsMapNothingIsReported)
{
    openWith({QStringLiteral("notes.pdf")}, kText, false);
    state->send(kDm);
    finishSend();
    // The send itself works as usual; only its report is missing.
    EXPECT_TRUE(state->isSent(kDm));
    state->dispose();
    EXPECT_TRUE(reports->lines().isEmpty());
}

TEST_F(ShareToChatFixture, AClosedSheetAfterASendCountsNothing)
{
    openWith({}, kText);
    state->send(kDm);
    finishSend();
    state->dispose();
    // The one line is the report of the send. The close adds no sharePickerClosedUnsent because
    // something was sent.
    EXPECT_EQ(reports->lines().size(), 1);
}

TEST_F(ShareToChatFixture, DownloadsRunOneAtATimeWithALimitAndARetry)
{
    // b.pdf has no entry and so downloads normally, between one file that hangs and two that fail
    // in different ways.
    downloads = {{QStringLiteral("a.pdf"), QStringLiteral("hang")}, {QStringLiteral("c.pdf"), QStringLiteral("fail")},
                 {QStringLiteral("d.pdf"), QStringLiteral("throw")}};
    state = std::make_unique<ShareToChatState>(ports);
    std::vector<files::RemoteFile> files{storedFile(QStringLiteral("a.pdf")), storedFile(QStringLiteral("b.pdf")),
                                         storedFile(QStringLiteral("c.pdf")), storedFile(QStringLiteral("d.pdf"))};
    files::RemoteFile exported = storedFile(QStringLiteral("export.csv"));
    // With a local path already set, this file goes straight to fileFromPath and skips the
    // download queue.
    exported.localFile = localFile(QStringLiteral("export.csv"));
    files.push_back(exported);
    state->open(std::move(files), QString(), std::nullopt);
    // open() starts the first download within the call and leaves the others waiting.
    EXPECT_EQ(log, QStringList{QStringLiteral("download a.pdf")});
    EXPECT_TRUE(state->processing());
    // Together with the 200 ms below this brackets the 15 s limit: at 14.9 s the download is still
    // waited for, at 15.1 s it has been given up.
    clock.advance(14900ms);
    EXPECT_EQ(log.size(), 1) << "the next waits for the first";
    clock.advance(200ms);
    EXPECT_TRUE(state->attachments()[0].failed) << "15 s without an answer is a failure";
    clock.advanceUntil([this] { return !state->processing(); }, 60s);
    EXPECT_EQ(log, (QStringList{QStringLiteral("download a.pdf"), QStringLiteral("download b.pdf"),
                                QStringLiteral("download c.pdf"), QStringLiteral("download d.pdf")}))
        << "a file with its local copy is not downloaded";
    const auto& a = state->attachments();
    EXPECT_TRUE(a[1].file && !a[1].failed);
    // Whether the port answered without a path or threw, the result is the same: no file and the
    // failed flag. One failure does not stop the files behind it.
    EXPECT_TRUE(!a[2].file && a[2].failed);
    EXPECT_TRUE(!a[3].file && a[3].failed);
    EXPECT_EQ(a[4].file ? a[4].file->path() : QString(), folder.filePath(QStringLiteral("export.csv")));
    EXPECT_FALSE(state->canSend()) << "a failed download disables every send";

    // A retry downloads that file alone; removing the others makes the sheet ready.
    downloads.clear();
    // Takes the attachment's id, not its position, since positions shift when files are removed.
    state->retryFailedDownloadOf(a[0].id);
    EXPECT_TRUE(state->processing());
    clock.advanceUntil([this] { return !state->processing(); }, 60s);
    EXPECT_EQ(log.last(), QStringLiteral("download a.pdf"));
    EXPECT_TRUE(state->attachments()[0].file != nullptr);
    // The same index twice is intended: once c.pdf is removed, d.pdf moves up to position 2. What
    // remains is a.pdf, b.pdf and export.csv.
    state->removeAttachment(state->attachments()[2].id);
    state->removeAttachment(state->attachments()[2].id);
    EXPECT_TRUE(state->canSend());
    EXPECT_EQ(state->attachments().size(), 3u);
}

TEST_F(ShareToChatFixture, ClosingDuringADownloadLeavesTheRestAlone)
{
    downloads = {{QStringLiteral("a.pdf"), QStringLiteral("hang")}};
    state = std::make_unique<ShareToChatState>(ports);
    state->open({storedFile(QStringLiteral("a.pdf")), storedFile(QStringLiteral("b.pdf"))}, QString(), std::nullopt);
    // Closes while a.pdf hangs. The 20 s that follow go past the 15 s limit, at which an open
    // sheet would move on to b.pdf.
    state->dispose();
    clock.advance(20s);
    EXPECT_EQ(log, QStringList{QStringLiteral("download a.pdf")});
    EXPECT_FALSE(state->attachments()[1].file);
}

//! Ports that answer at once: two chats, files downloaded into \a folder, sends that work.
chatui::ShareToChatPorts readyPorts(const QTemporaryDir& folder, std::shared_ptr<chatui::ShareToChatReports> reports,
                                    QStringList* sent)
{
    chatui::ShareToChatPorts ports;
    const std::vector<chat::ChatRoom> rooms{shareRoom(QStringLiteral("!dm"), QStringLiteral("Carol"), QStringLiteral("direct")),
                                            shareRoom(QStringLiteral("!team"), QStringLiteral("Team"), QStringLiteral("group"))};
    ports.rooms = roomPortsOf(rooms);
    // The path is copied into the lambda below, which so keeps no reference to the folder object.
    const QString dir = folder.path();
    ports.download = [dir](files::RemoteFile file) {
        const QString path = dir + QLatin1Char('/') + file.name;
        QFile local(path);
        if (local.open(QIODevice::WriteOnly))
            local.write("content");
        return Future<std::optional<QString>>::ready(path);
    };
    ports.fileFromPath = [](QString path, QString name) {
        return Future<std::shared_ptr<files::AppFile>>::ready(
            std::make_shared<files::GenericFile>(path, name, QStringLiteral("pdf")));
    };
    // Hands back the same file for every room, so these sends make no copies.
    ports.transcodeForRoom = [](chat::ChatRoom, std::shared_ptr<files::AppFile> file) {
        return Future<std::shared_ptr<files::AppFile>>::ready(file);
    };
    ports.validateFile = [](const chat::ChatRoom&, const files::AppFile&) {};
    ports.supportsCaption = [](const chat::ChatRoom&, const files::AppFile&) { return true; };
    // Logs through the pointer sent, so the list behind it has to outlive the ports and any send
    // still running. Caption and progress are ignored, and the upload succeeds at once.
    ports.sendAttachment = [sent](chat::ChatRoom room, QString, std::shared_ptr<files::AppFile> file,
                                  chatui::ShareToChatPorts::UploadProgress) {
        *sent << room.id() + QLatin1Char(' ') + file->name();
        return Future<void>::ready();
    };
    ports.sendText = [sent](chat::ChatRoom room, QString text) {
        *sent << room.id() + QLatin1Char(' ') + text;
        return Future<void>::ready();
    };
    ports.deleteFile = [](const QString&) {};
    ports.reports = std::move(reports);
    return ports;
}

//! The sheet in a window of \a width, opened with two stored files and a text.
struct ShareSheetScene
{
    // The width selects the form of the sheet: the tests use 1200 for the popover and 400 for the
    // bottom sheet.
    ShareSheetScene(int width, ScopedTheme& theme)
    {
        // The ports, the texts and the theme go to the engine before create(), so they are in
        // place when the sheet is built.
        ui::QmlProgramObjects::providePorts<chatui::ShareToChatState>(engine, readyPorts(folder, reports, &sent));
        ui::QmlProgramObjects::provide<chat::ChatTexts>(engine, &texts);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        theme.giveTo(engine);
        QQmlComponent component(&engine);
        // The alias makes the sheet reachable from C++ as a property of the window.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Pellum.Features.Chat\n"
                          "ApplicationWindow { visible: true; property alias share: share\n"
                          " ShareToChat { id: share } }",
                          QUrl());
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        // Puts the QML errors into the failure message, which is the only hint when the component
        // does not load.
        EXPECT_TRUE(window) << component.errorString().toStdString();
        window->resize(width, 800);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        sheet = window->property("share").value<QObject*>();
        QVariantList files;
        // The same data as storedFile(), but as the maps that QML code would pass. There is no
        // local path, so both files go through ports.download.
        for (const char* name : {"a.pdf", "b.pdf"})
            files << QVariantMap{{QStringLiteral("name"), QString::fromLatin1(name)},
                                 {QStringLiteral("path"), QStringLiteral("u1/") + QString::fromLatin1(name)},
                                 {QStringLiteral("bucket"), QStringLiteral("users")},
                                 {QStringLiteral("fileType"), QStringLiteral("document")}};
        const QVariant analytics = QVariantMap{{QStringLiteral("method"), QStringLiteral("picker")}};
        // QML functions with untyped parameters take QVariant, so each argument is wrapped as one.
        // The first is left empty here.
        QMetaObject::invokeMethod(sheet, "show", Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, files),
                                  Q_ARG(QVariant, QStringLiteral("Hello")), Q_ARG(QVariant, analytics));
        settle();
    }

    QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }

    QTemporaryDir folder;
    std::shared_ptr<chatui::RecordingShareToChatReports> reports = std::make_shared<chatui::RecordingShareToChatReports>();
    QStringList sent;
    chat::EnglishChatTexts texts;
    // Declared before the window, so the window and its items are destroyed first. The texts and
    // the list of sent lines come even earlier, since the engine and the ports hold pointers to
    // them.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    // Points into the window's object tree and is not owned here.
    QObject* sheet = nullptr;
};

// Finds the row by its room id, not by its position. The rows are children of the list view's
// content item, so a row that the view has not created yet gives a null pointer.
QQuickItem* shareRowOf(QQuickItem* list, const QString& roomId)
{
    for (QQuickItem* row : list->property("contentItem").value<QQuickItem*>()->childItems())
        if (row->objectName() == QLatin1String("shareRoom") && row->property("roomId").toString() == roomId)
            return row;
    return nullptr;
}

TEST(ShareToChatViewTest, APopoverOfChatsWhoseRowsSendAndThenReadSent)
{
    ScopedTheme theme;
    // Puts the wait before the send under the test's control. The two view tests below do without
    // it, as neither of them sends.
    async::FakeClock clock;
    ShareSheetScene scene(1200, theme);
    QObject* popover = scene.window->findChild<QObject*>(QStringLiteral("sharePopover"));
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->property("visible").toBool());
    EXPECT_DOUBLE_EQ(popover->property("width").toDouble(), 340);
    QQuickItem* list = scene.item(QStringLiteral("shareRooms"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->height(), 320);
    EXPECT_EQ(list->property("count").toInt(), 2);
    QQuickItem* row = shareRowOf(list, QStringLiteral("!team"));
    ASSERT_TRUE(row);
    QQuickItem* send = findItem(row, QStringLiteral("shareSend"));
    ASSERT_TRUE(send);
    ASSERT_TRUE(send->property("allowed").toBool());
    // Mouse events need window coordinates, so the centre of the button is mapped to the scene
    // first.
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, send->mapToScene({send->width() / 2, send->height() / 2}).toPoint());
    settle();
    // The clock has not moved since the click, so the row must show its ring during the wait while
    // the other chat's button is blocked.
    EXPECT_TRUE(findItem(row, QStringLiteral("shareRing"))->isVisible());
    EXPECT_FALSE(shareRowOf(list, QStringLiteral("!dm"))->findChild<QQuickItem*>(QStringLiteral("shareSend"))->property("allowed").toBool());
    // Longer than the wait with files; the ports then answer at once, so no further time is
    // needed.
    clock.advance(4600ms);
    settle();
    EXPECT_TRUE(findItem(row, QStringLiteral("shareSent"))->isVisible());
    // The text comes last as a message of its own: the port allows captions, but there are two
    // files.
    EXPECT_EQ(scene.sent, (QStringList{QStringLiteral("!team a.pdf"), QStringLiteral("!team b.pdf"), QStringLiteral("!team Hello")}));
    QMetaObject::invokeMethod(scene.sheet, "close");
    settle();
    // Closing after the send adds no second line.
    EXPECT_EQ(scene.reports->lines(),
              QStringList{QStringLiteral("record_sent chat_type=group file_count=2 method=picker text_edited=false")});
}

TEST(ShareToChatViewTest, APhoneSizedWindowOpensASheetOfThreeQuartersAndClosingUnsentCounts)
{
    ScopedTheme theme;
    ShareSheetScene scene(400, theme);
    QObject* sheet = scene.window->findChild<QObject*>(QStringLiteral("shareSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->property("visible").toBool());
    // Both forms exist in the tree at once, so the test checks visibility and not whether the
    // object is there.
    EXPECT_FALSE(scene.window->findChild<QObject*>(QStringLiteral("sharePopover"))->property("visible").toBool());
    QQuickItem* list = scene.item(QStringLiteral("shareRooms"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("count").toInt(), 2);
    // The height follows the window (and the keyboard) over 150 ms.
    spinUntil([&] { return std::abs(sheet->property("height").toDouble() - 0.75 * scene.window->height()) < 1; }, 10s);
    EXPECT_NEAR(sheet->property("height").toDouble(), 0.75 * scene.window->height(), 1.0);
    QMetaObject::invokeMethod(scene.sheet, "close");
    // The report of the close is waited for in a loop, because it need not be there when the call
    // to close() returns.
    spinUntil([&] { return !scene.reports->lines().isEmpty(); }, 10s);
    EXPECT_EQ(scene.reports->lines(), QStringList{QStringLiteral("count sharePickerClosedUnsent 1")});
}

TEST(ShareToChatViewTest, TheEditorChangesTheTextAndRemovesAFile)
{
    ScopedTheme theme;
    ShareSheetScene scene(1200, theme);
    QQuickItem* edit = scene.item(QStringLiteral("shareEdit"));
    ASSERT_TRUE(edit);
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, edit->mapToScene({edit->width() / 2, edit->height() / 2}).toPoint());
    settle();
    QQuickItem* field = nullptr;
    // The editor appears some time after the click, so the field is looked up again on every turn
    // until it exists.
    ASSERT_TRUE(spinUntil([&] { return (field = scene.item(QStringLiteral("composerTextField"))) != nullptr; }, 10s));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Hello"));
    EXPECT_TRUE(field->hasActiveFocus());
    // Moves the cursor behind "Hello", so the typed letters are appended wherever the focus had
    // put it.
    QTest::keyClick(scene.window.get(), Qt::Key_End);
    for (const QChar c : QStringLiteral(" again"))
        QTest::keyClick(scene.window.get(), c.toLatin1());
    settle();
    // The C++ state behind the sheet, which shows that the typing reached it and not just the text
    // field.
    auto* share = scene.sheet->property("share").value<ShareToChatState*>();
    ASSERT_TRUE(share);
    EXPECT_EQ(share->text(), QStringLiteral("Hello again"));
    // The composer's tiles, one per file; a remove badge takes its file out.
    QQuickItem* tile = scene.item(QStringLiteral("composerTile_ready"));
    ASSERT_TRUE(tile);
    QQuickItem* badge = nullptr;
    // The badge is picked out by its tooltip, which comes from the English texts given to the
    // engine.
    for (QQuickItem* child : tile->childItems())
        if (child->property("tooltip").toString() == QStringLiteral("Remove"))
            badge = child;
    ASSERT_TRUE(badge);
    // Triggers the badge's signal directly, so the test does not depend on where the small badge
    // lies on the tile.
    QMetaObject::invokeMethod(badge, "tapped");
    settle();
    EXPECT_EQ(share->attachments().size(), 1u);
    QQuickItem* done = scene.item(QStringLiteral("shareEditorDone"));
    ASSERT_TRUE(done);
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, done->mapToScene({done->width() / 2, done->height() / 2}).toPoint());
    settle();
    // The preview outside the editor must show the edited text once the editor is closed.
    EXPECT_EQ(scene.item(QStringLiteral("sharePreviewText"))->property("text").toString(), QStringLiteral("Hello again"));
}

//! A stack of \a count attachments: its tiles and counter.
struct StackView
{
    int tiles = 0;
    bool counter = false;
    QString counterText;
    // The implicit width, which the stack works out from its tiles, not the width that the window
    // gives it.
    double width = 0;
};

StackView stackOf(int count, ScopedTheme& theme)
{
    // Declared before the engine, which gets a pointer to it, so it is destroyed after the engine.
    chat::EnglishChatTexts texts;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    theme.giveTo(engine);
    ui::QmlProgramObjects::provide<chat::ChatTexts>(engine, &texts);
    QVariantList attachments;
    // All entries are still downloading, so no real files or thumbnails are needed. Kinds
    // alternate between document and image, and the one at index 1 has failed, so even a stack of
    // two covers both kinds and a failure.
    for (int i = 0; i < count; ++i)
        attachments << QVariantMap{{QStringLiteral("id"), i},
                                   {QStringLiteral("state"), QStringLiteral("downloading")},
                                   {QStringLiteral("remoteKind"), i % 2 ? QStringLiteral("image") : QStringLiteral("document")},
                                   {QStringLiteral("failed"), i == 1}};
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Pellum.Features.Chat\n"
                      "Window { width: 300; height: 100; visible: true; property alias stack: stack\n"
                      " ThumbStack { id: stack } }",
                      QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    EXPECT_TRUE(window) << component.errorString().toStdString();
    // The EXPECT above does not stop the function, so this returns an empty view instead of using
    // a null window.
    if (!window)
        return {};
    auto* stack = window->property("stack").value<QQuickItem*>();
    stack->setProperty("attachments", attachments);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
    StackView view;
    view.width = stack->implicitWidth();
    // Looks at direct children only; the counter's text lies deeper and is searched for inside the
    // counter.
    for (QQuickItem* child : stack->childItems()) {
        if (child->objectName() == QLatin1String("thumbTile"))
            ++view.tiles;
        if (child->objectName() == QLatin1String("thumbCounter")) {
            view.counter = true;
            if (QQuickItem* text = findItem(child, QStringLiteral("thumbCounterText")))
                view.counterText = text->property("text").toString();
        }
    }
    return view;
}

TEST(ThumbStackViewTest, TwoFilesShowTwoTilesAndFourShowTwoAndACounter)
{
    ScopedTheme theme;
    const StackView two = stackOf(2, theme);
    EXPECT_EQ(two.tiles, 2);
    EXPECT_FALSE(two.counter);
    // The first tile takes 36 and each further place adds 22, so the tiles overlap: two places
    // give 58.
    EXPECT_DOUBLE_EQ(two.width, 22 + 36);
    const StackView four = stackOf(4, theme);
    // Four files still show two tiles. The counter takes a third place and stands for the rest, 4
    // - 2 = 2, so the width grows by one step to 80 and not by one for each file.
    EXPECT_EQ(four.tiles, 2);
    EXPECT_TRUE(four.counter);
    EXPECT_EQ(four.counterText, QStringLiteral("+2"));
    EXPECT_DOUBLE_EQ(four.width, 2 * 22 + 36);
}

} // namespace
