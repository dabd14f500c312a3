// The composer's mention list and drop target with the room's real controller on the chat
// service over the stand-in core: the list pages a scripted member search (the user and
// service members left out, repeats skipped, stale answers dropped, the highlight kept on
// the rows, its keys registered even without rows); the drop target's veil follows
// synthesised drags and a drop hands the local files to the controller in their order.
#include "core/themes/Theme.h"
#include "features/chat/composer/ChatComposerController.h"
#include "features/chat/composer/ChatMentionAutocomplete.h"
#include "features/chat/composer/ComposerRecorder.h"
#include "features/chat/composer/ComposerRules.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"
#include "services/chat/models/ChatRoomMember.h"
#include "services/chat/service/ChatService.h"
#include "services/files/models/AppFile.h"
#include "tests/services/chat/ChatServiceFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>
#include <QtTest/QAbstractItemModelTester>

// A QML module linked in as a static plugin has to be named here, or the linker may leave it out
// and the import of Pellum.Features.Chat in showDropTarget() would not resolve.
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_ChatPlugin)

namespace pellum::test {
namespace {

using chat::ChatRoomMember;
using chat::MemberPage;
using chatui::ChatComposerController;
using chatui::ChatMentionAutocomplete;

const std::string kMentionRoom = "!mentions:test.local";
const QString kMe = QStringLiteral("@me:test.local");

// A localpart that already begins with '@' is taken as a whole user id, so kMe passes through
// unchanged, while "m3" becomes "@m3:test.local". A null name is kept as null: the test of the
// highlight relies on it to see what a nameless row shows.
std::shared_ptr<const ChatRoomMember> mentionMember(const QString& localpart, std::optional<QString> name,
                                                    bool service = false)
{
    ChatRoomMember::Fields f;
    f.roomId = QString::fromStdString(kMentionRoom);
    f.userId = localpart.startsWith(QLatin1Char('@')) ? localpart : QLatin1Char('@') + localpart + QStringLiteral(":test.local");
    f.membership = QStringLiteral("join");
    f.name = std::move(name);
    f.serviceMember = service;
    return std::make_shared<const ChatRoomMember>(std::move(f));
}

//! A page of the members m<from> .. m<to - 1>.
MemberPage mentionPage(int from, int to, bool hasMore)
{
    MemberPage page;
    // The flag is independent of the page's size, so a test can announce more rows after a short
    // page or none after a long one.
    page.hasMore = hasMore;
    for (int i = from; i < to; ++i)
        page.members << mentionMember(QStringLiteral("m%1").arg(i), QStringLiteral("Member %1").arg(i));
    return page;
}

//! The member search, answered by the test call by call.
struct ScriptedMemberSearch
{
    struct Call
    {
        QString query;
        int offset;
        // Shared between this record and the search port, which still needs the completer for its
        // future after the record has been moved into the list of calls.
        std::shared_ptr<Completer<MemberPage>> answer;
    };
    std::vector<Call> calls;

    ChatMentionAutocomplete::Ports ports()
    {
        ChatMentionAutocomplete::Ports p;
        // The closure keeps a bare pointer to this object, so the script must outlive every list
        // built from its ports. Calls are recorded in the order they are made and stay pending
        // until answer() is called; the second string is not recorded.
        p.searchMembers = [this](QString query, QString, int offset) {
            auto answer = std::make_shared<Completer<MemberPage>>();
            calls.push_back({std::move(query), offset, answer});
            return answer->future();
        };
        p.userId = [] { return std::optional<QString>(kMe); };
        return p;
    }
    // The index is the order of asking, not of answering, so a test can answer call 1 before call
    // 0 to make a stale reply. An index that was never asked throws from at() instead of passing
    // unnoticed. Settling afterwards lets the list take in the page before the test looks at it.
    void answer(std::size_t call, MemberPage page)
    {
        calls.at(call).answer->complete(std::move(page));
        settle();
    }
};

// Keeps the list's order and any duplicates, so the callers can check for both.
QStringList mentionIds(const ChatMentionAutocomplete& list)
{
    QStringList ids;
    for (const auto& m : list.members())
        ids << m->userId();
    return ids;
}

//! A recorder that records until it is stopped, so the composer stays in voice mode.
class HeldVoiceRecorder : public chatui::ComposerRecorder
{
public:
    const files::RecordingState& state() const override { return m_state; }
    Future<void> init() override { return Future<void>::ready(); }
    Future<void> startRecording() override
    {
        // The state changes before the signal, so a slot that reads state() already sees the
        // recording.
        m_state.isRecording = true;
        emit stateChanged();
        return Future<void>::ready();
    }
    Future<files::RecordedVoiceNote> stopRecording() override
    {
        // Stopping clears the state and fails with a recoverable error, so no voice note ever
        // comes out of this recorder.
        m_state = {};
        return Future<files::RecordedVoiceNote>::failed(std::make_exception_ptr(RecoverableError("Not kept")));
    }
    Future<void> cancelRecording() override
    {
        m_state = {};
        return Future<void>::ready();
    }

private:
    files::RecordingState m_state;
};

// The controller is ready after SetUp(), but the mention list and the window are built only by the
// tests that need them, through openList() and showDropTarget(). The scripted search and the
// recorder are plain members to which the list and the controller hold pointers.
class ComposerMentionsTest : public ChatServiceTest
{
protected:
    void SetUp() override
    {
        ChatServiceTest::SetUp();
        // The order counts: the store is opened before the service is built on it, and the room's
        // row is written before a controller is made for that room.
        await(repository->initialize(), std::chrono::seconds(20));
        buildService();
        await(service->initialize(), std::chrono::seconds(20));
        coreWrites("INSERT INTO chat_rooms (room_id, type, membership_state, last_activity, is_pinned, name, "
                   "is_encrypted, unread_count) VALUES ('" + kMentionRoom + "', 'group', 'join', 0, 0, 'R', 0, 0)");
        ChatComposerController::Ports ports;
        // Answers at once and without touching the disk: whatever the path, the attachment is a
        // PDF that keeps the given path and name.
        ports.fileFromPath = [](QString path, QString name) -> Future<std::shared_ptr<files::AppFile>> {
            return Future<std::shared_ptr<files::AppFile>>::ready(
                std::make_shared<files::GenericFile>(path, name, QStringLiteral("pdf"), QStringLiteral("application/pdf")));
        };
        ports.recorder = [this]() -> chatui::ComposerRecorder* { return &recorder; };
        controller = std::make_unique<ChatComposerController>(*service, QString::fromStdString(kMentionRoom),
                                                              std::nullopt, ChatComposerController::withProgramPorts(ports));
    }
    void TearDown() override
    {
        // Taken down from the outside in. The window's drop target is bound to the controller, the
        // list is registered with it, and the controller refers to the service, which the base
        // class handles last.
        window.reset();
        list.reset();
        controller.reset();
        ChatServiceTest::TearDown();
    }
    void type(const QString& text)
    {
        // Both positions are the text's length, as after typing at the end: "Hi @" gives 4 and 4.
        controller->updateField(text, int(text.size()), int(text.size()));
    }
    //! The list for the controller's query, checked by the model tester throughout.
    ChatMentionAutocomplete& openList()
    {
        // Call type() first, because the query is read from the controller once, here. Later
        // typing does not reach the list by itself; a test passes the new query on with
        // setQuery().
        list = std::make_unique<ChatMentionAutocomplete>(search.ports());
        // Attached before the first query, so the rows of the very first page are checked as well.
        // In fatal mode a broken model rule ends the run instead of only logging.
        tester = std::make_unique<QAbstractItemModelTester>(list.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        list->setQuery(controller->mentionQueryText());
        list->setController(controller.get());
        return *list;
    }
    QString file(const QString& name)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        // The file is closed when the function returns, so its bytes are on disk before the path
        // is used in a drag.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("pdf");
        return path;
    }

    //! A window whose content lies under a drop target bound to the controller.
    QQuickItem* showDropTarget()
    {
        // The import path and the theme have to be in the engine before setData() compiles the
        // source that uses them.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        theme.giveTo(engine);
        QQmlComponent component(&engine);
        // The alias makes the target's controller a property of the root window, which is where
        // initial properties can be set. The target covers the whole window, so a drag at any
        // point inside it hits the target.
        component.setData("import QtQuick\nimport Pellum.Features.Chat\n"
                          "Window { width: 600; height: 500; visible: true\n"
                          " property alias controller: target.controller\n"
                          " Rectangle { id: content; anchors.fill: parent; color: \"steelblue\" }\n"
                          " ChatDropTarget { id: target; anchors.fill: parent; child: content } }",
                          QUrl());
        // Creating from a component with errors crashes this Qt; report the errors instead.
        if (component.isError()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // The controller is given at creation, so the first evaluation of the bindings already
        // sees it. The created window belongs to the caller, and the fixture's pointer takes it
        // over.
        window.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(controller.get())}})));
        if (!window)
            return nullptr;
        settle();
        return findItem(window->contentItem(), QStringLiteral("chatDropTarget"));
    }

    // Members are destroyed in reverse order, and these rely on that: the window goes before the
    // engine that made it, and the list and the controller go before the search and the recorder
    // they point to.
    ScriptedMemberSearch search;
    HeldVoiceRecorder recorder;
    std::unique_ptr<ChatComposerController> controller;
    std::unique_ptr<ChatMentionAutocomplete> list;
    std::unique_ptr<QAbstractItemModelTester> tester;
    ScopedTheme theme;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(ComposerMentionsTest, PagesLeaveOutTheUserAndServiceMembersAndSkipRepeats)
{
    type(QStringLiteral("@"));
    auto& l = openList();
    // A lone "@" already searches, with an empty query, and opening the list makes exactly one
    // call.
    ASSERT_EQ(search.calls.size(), 1u);
    EXPECT_EQ(search.calls[0].query, QString());
    EXPECT_EQ(search.calls[0].offset, 0);
    EXPECT_TRUE(l.loading());
    // A first page of 30: the user, a bridge bot and 28 members.
    MemberPage first = mentionPage(0, 28, true);
    // Two rows that must not be shown go in among the others: 28 members plus these two make the
    // 30 rows the service returned.
    first.members.insert(3, mentionMember(kMe, QStringLiteral("Me")));
    first.members.insert(7, mentionMember(QStringLiteral("bridgebot"), QStringLiteral("Bridge"), true));
    search.answer(0, first);
    EXPECT_FALSE(l.loading());
    // 30 rows came, the user and the bot are left out, 28 remain.
    EXPECT_EQ(l.count(), 28);
    EXPECT_FALSE(mentionIds(l).contains(kMe));
    EXPECT_FALSE(mentionIds(l).contains(QStringLiteral("@bridgebot:test.local")));
    EXPECT_TRUE(l.hasMore());

    l.scrolled(0, 1000);
    EXPECT_EQ(search.calls.size(), 1u) << "far from the end nothing more is fetched";
    // Position 961 of 1000 leaves 39 to scroll, which is near enough to the end to ask for the
    // next page.
    l.scrolled(961, 1000);
    ASSERT_EQ(search.calls.size(), 2u);
    // The offset counts the rows received, not the rows shown. Using the 28 shown would ask for
    // the last two rows of the first page again.
    EXPECT_EQ(search.calls[1].offset, 30) << "the next page starts after every row the first one returned";
    EXPECT_TRUE(l.loadingMore());
    // Still closer to the end, but call 1 is unanswered, and a second request now would fetch the
    // same offset twice.
    l.scrolled(999, 1000);
    EXPECT_EQ(search.calls.size(), 2u) << "one page at a time";
    // The second page repeats a member already shown.
    MemberPage second = mentionPage(27, 40, false);
    // The page holds m27 to m39, 13 rows. m27 is already in the list and is skipped, so 12 are
    // added: 28 + 12 = 40.
    search.answer(1, second);
    EXPECT_EQ(l.count(), 40);
    EXPECT_EQ(mentionIds(l).count(QStringLiteral("@m27:test.local")), 1);
    EXPECT_EQ(mentionIds(l).back(), QStringLiteral("@m39:test.local"));
    EXPECT_FALSE(l.hasMore());
    EXPECT_FALSE(l.loadingMore());
    l.scrolled(1000, 1000);
    EXPECT_EQ(search.calls.size(), 2u) << "nothing follows the last page";
}

TEST_F(ComposerMentionsTest, AnswersOfOlderSearchesAreDroppedAndANewSearchFreesPaging)
{
    type(QStringLiteral("@a"));
    auto& l = openList();
    type(QStringLiteral("@an"));
    // Call 0, for "a", is still unanswered when this starts call 1 for "an", so two searches are
    // open at once.
    l.setQuery(controller->mentionQueryText());
    ASSERT_EQ(search.calls.size(), 2u);
    EXPECT_EQ(search.calls[1].query, QStringLiteral("an"));
    MemberPage ann;
    ann.members << mentionMember(QStringLiteral("ann"), QStringLiteral("Ann"));
    // More rows are announced so that loadMore() below has a page to ask for.
    ann.hasMore = true;
    search.answer(1, ann);
    MemberPage stale = mentionPage(0, 5, false);
    // The stale page differs in both respects: it would replace ann with five members and also say
    // that nothing follows, which would stop the paging.
    search.answer(0, stale);
    EXPECT_EQ(mentionIds(l), QStringList{QStringLiteral("@ann:test.local")}) << "the older search's answer came late";

    // A page in flight when the query changes: its answer is dropped, and the new search's
    // answer lets paging run again.
    l.loadMore();
    ASSERT_EQ(search.calls.size(), 3u);
    // Call 2, the next page for "an", is still in flight while this starts call 3 for the new
    // query.
    l.setQuery(QStringLiteral("ann"));
    ASSERT_EQ(search.calls.size(), 4u);
    search.answer(2, mentionPage(0, 3, false));
    // The one row is still ann: the dropped page added nothing, and the old rows stay until the
    // new search answers.
    EXPECT_EQ(l.count(), 1);
    // The copy keeps hasMore set, which the loadMore() after it needs to make a fifth call.
    MemberPage again = ann;
    again.members << mentionMember(QStringLiteral("anna"), QStringLiteral("Anna"));
    search.answer(3, again);
    // The dropped page never cleared this flag by being applied, so the new search has to. If it
    // stayed set, the list would take a page to be in flight for good and never page again.
    EXPECT_FALSE(l.loadingMore());
    EXPECT_EQ(l.count(), 2);
    l.loadMore();
    EXPECT_EQ(search.calls.size(), 5u);

    // An answer after the list went away changes nothing.
    list.reset();
    // The list goes first and the tester after it. Call 4 is still pending, so its answer arrives
    // when there is no list left to receive it.
    tester.reset();
    search.answer(4, mentionPage(0, 3, false));
    EXPECT_FALSE(controller->mentionListShown());
}

TEST_F(ComposerMentionsTest, TheHighlightStaysOnTheRowsAndEnterWithoutRowsIsStillTaken)
{
    type(QStringLiteral("Hi @"));
    auto& l = openList();
    EXPECT_TRUE(controller->mentionListShown()) << "the keys are the list's from its creation";
    // No rows yet: moving changes nothing, Enter is taken and inserts nothing.
    controller->moveMentionHighlight(1);
    EXPECT_EQ(l.highlight(), 0);
    using namespace chatui::ComposerRules;
    // The list's claim on Enter comes before sending. If it depended on rows, pressing Enter while
    // the search is still running would not be taken as a choice in the list.
    EXPECT_EQ(keyOutcome(Key::enter, false, controller->mentionListShown(), false, controller->canSend(),
                         controller->canSendNow()),
              KeyOutcome::confirmMention);
    controller->confirmMentionHighlight();
    EXPECT_EQ(controller->text(), QStringLiteral("Hi @"));

    MemberPage three;
    three.members << mentionMember(QStringLiteral("ann"), QStringLiteral("Ann"))
                  << mentionMember(QStringLiteral("bo"), QStringLiteral("Bo"))
                  << mentionMember(QStringLiteral("noname"), std::nullopt);
    search.answer(0, three);
    // From row 0 a step of -1 is held at 0; it does not wrap round to the last row.
    controller->moveMentionHighlight(-1);
    EXPECT_EQ(l.highlight(), 0) << "Up on the first row stays there";
    // Five steps over three rows would reach 5 without a limit; the highlight stops at index 2.
    for (int i = 0; i < 5; ++i)
        controller->moveMentionHighlight(1);
    EXPECT_EQ(l.highlight(), 2) << "Down on the last row stays there";
    EXPECT_TRUE(l.data(l.index(2), ChatMentionAutocomplete::HighlightedRole).toBool());
    EXPECT_FALSE(l.data(l.index(0), ChatMentionAutocomplete::HighlightedRole).toBool());
    // Without a name the name role falls back to the user id, and the same text is what confirming
    // inserts.
    EXPECT_EQ(l.data(l.index(2), ChatMentionAutocomplete::NameRole).toString(), QStringLiteral("@noname:test.local"));
    controller->confirmMentionHighlight();
    // The first '@' is the mention sign the user typed and the second belongs to the id. The
    // inserted space ends the mention, so no query is left afterwards.
    EXPECT_EQ(controller->text(), QStringLiteral("Hi @@noname:test.local ")) << "a member without a name is its id";
    EXPECT_FALSE(controller->hasMentionQuery());

    list.reset();
    tester.reset();
    EXPECT_FALSE(controller->mentionListShown()) << "a list that went away gives the keys back";
}

TEST(ComposerDropsTest, OnlyLocalFilesAreTakenInTheirOrder)
{
    // "b report.pdf" stands before "a.png", so sorting by name would be noticed. Its space also
    // shows that the path comes back decoded and not as "%20".
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/b report.pdf")),
                           QUrl(QStringLiteral("https://example.org/a.png")),
                           QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")),
                           QUrl(QStringLiteral("mailto:ann@example.org"))};
    const auto files = ChatComposerController::droppedFiles(urls);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, QStringLiteral("b report.pdf"));
    EXPECT_EQ(files[0].path, QStringLiteral("/tmp/b report.pdf"));
    EXPECT_EQ(files[1].name, QStringLiteral("a.png"));
    EXPECT_EQ(files[1].path, QStringLiteral("/tmp/a.png"));
}

TEST_F(ComposerMentionsTest, TheVeilFollowsTheDragAndADropHandsTheFilesOverInOrder)
{
    QQuickItem* target = showDropTarget();
    ASSERT_TRUE(target);
    // The overlay is looked up on each call and may be absent, so a missing item counts as not
    // veiled. Both the target's property and the visible item must agree.
    const auto veiled = [&] {
        QQuickItem* overlay = findItem(window->contentItem(), QStringLiteral("dropOverlay"));
        return target->property("dragging").toBool() && overlay && overlay->isVisible();
    };
    // Sends the events straight to the window, as no real drag can be made here. The event only
    // points to the MIME data, which therefore lives in this function until the event has been
    // handled. Any type other than enter, move or leave is sent as a drop.
    const auto drag = [&](QEvent::Type type, const QList<QUrl>& urls, QPoint at) {
        QMimeData mime;
        mime.setUrls(urls);
        if (type == QEvent::DragEnter) {
            QDragEnterEvent e(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window.get(), &e);
        } else if (type == QEvent::DragMove) {
            QDragMoveEvent e(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window.get(), &e);
        } else if (type == QEvent::DragLeave) {
            QDragLeaveEvent e;
            QCoreApplication::sendEvent(window.get(), &e);
        } else {
            QDropEvent e(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window.get(), &e);
        }
        settle();
    };
    // The web address stands between local files, so leaving it out must close the gap without
    // changing the order: three of the four arrive.
    const QList<QUrl> files{QUrl::fromLocalFile(file(QStringLiteral("one.pdf"))),
                            QUrl(QStringLiteral("https://example.org/web.pdf")),
                            QUrl::fromLocalFile(file(QStringLiteral("two.pdf"))),
                            QUrl::fromLocalFile(file(QStringLiteral("three.pdf")))};

    // Over the window and out again: the veil comes and goes, the composer is untouched.
    EXPECT_FALSE(veiled());
    drag(QEvent::DragEnter, files, {300, 250});
    EXPECT_TRUE(veiled());
    // The blur needs shaders; the software renderer shows the tint alone.
    QQuickItem* blur = findItem(window->contentItem(), QStringLiteral("dropBlur"));
    QQuickItem* tint = findItem(window->contentItem(), QStringLiteral("dropTint"));
    ASSERT_TRUE(blur && tint);
    EXPECT_EQ(blur->isVisible(), window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software);
    EXPECT_TRUE(tint->isVisible());
    EXPECT_TRUE(findItem(window->contentItem(), QStringLiteral("dropFrame"))->isVisible());
    drag(QEvent::DragMove, files, {120, 90});
    EXPECT_TRUE(veiled()) << "moving inside changes nothing";
    // A leave event carries neither data nor a position, so both arguments are empty.
    drag(QEvent::DragLeave, {}, {});
    EXPECT_FALSE(veiled());
    EXPECT_TRUE(controller->attachments().empty());

    // A drop: the veil goes and the local files arrive in the platform's order.
    drag(QEvent::DragEnter, files, {300, 250});
    drag(QEvent::Drop, files, {300, 250});
    EXPECT_FALSE(veiled());
    // A slot can be there before its file is, so the size alone is not enough to wait for.
    ASSERT_TRUE(spinUntil([&] {
        return controller->attachments().size() == 3 && controller->attachments().back().file != nullptr;
    }, std::chrono::seconds(10)));
    QStringList names;
    // A slot without a file gives an empty name, which fails the comparison below instead of
    // crashing.
    for (const auto& slot : controller->attachments())
        names << (slot.file ? slot.file->name() : QString());
    EXPECT_EQ(names, (QStringList{QStringLiteral("one.pdf"), QStringLiteral("two.pdf"), QStringLiteral("three.pdf")}));
}

TEST_F(ComposerMentionsTest, ADropDuringAVoiceNoteRemovesTheVeilAndAddsNothing)
{
    QQuickItem* target = showDropTarget();
    ASSERT_TRUE(target);
    // The recorder keeps recording until it is told to stop, so voice mode lasts through the whole
    // drag.
    await(controller->startVoice());
    ASSERT_TRUE(controller->voiceActive());
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file(QStringLiteral("voice.pdf")))});
    QDragEnterEvent enter(QPoint(300, 250), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    settle();
    // The veil still appears during a voice note; it is the drop that is refused, and it must take
    // the veil away all the same.
    EXPECT_TRUE(target->property("dragging").toBool());
    QDropEvent drop(QPointF(300, 250), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    settle();
    EXPECT_FALSE(target->property("dragging").toBool());
    EXPECT_TRUE(controller->attachments().empty());
}

} // namespace pellum::test
