// The media viewer's app bar buttons, actions, selection grid and reaction pill: the
// decisions on scripted ports, then through a chat window over the scripted store, then
// on screen.
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/controllers/ChatFeatureEnvironment.h"
#include "features/chat/layouts/ChatWindowState.h"
#include "features/chat/controllers/ChatWindowController.h"
#include "features/chat/media_viewer/MediaViewerActions.h"
#include "features/chat/media_viewer/MediaViewerState.h"
#include "features/chat/media_viewer/MediaViewerVideo.h"
#include "services/chat/models/ChatModelContext.h"
#include "services/chat/models/RoomSpec.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/features/chat/ChatWindowFakes.h"
#include "tests/features/chat/MediaViewerWindow.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QmlWarnings.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <deque>

using namespace pellum;
using namespace pellum::test;

namespace {

// No media info is set and the text is cleared, so the viewer gets a bare image or video. The
// status decides which actions are offered, and a sender of kMe makes the message the user's own.
chat::ChatEvent viewerMedia(const QString& id, chat::ChatContentType type, const QString& sender = kAnn,
                            chat::ChatSendStatus status = chat::ChatSendStatus::delivered)
{
    auto f = message(id, 0, sender, status).fields();
    f.contentType = type;
    f.content.clear();
    f.mediaUrl = QStringLiteral("mxc://x.org/") + id.mid(1);
    return chat::ChatEvent(std::move(f));
}

// The target must be the id of the event that carries the reaction. The member's name is "ann"
// whoever the sender is.
chat::ChatReaction viewerReaction(const QString& id, const QString& target, const QString& sender, const QString& key)
{
    chat::ChatReaction r;
    r.id = id;
    r.roomId = kRoom;
    r.targetEventId = target;
    r.senderId = sender;
    r.key = key;
    r.serverTs = at(40);
    r.sendStatus = chat::ChatSendStatus::sent;
    r.senderMember = roomMember(sender, QStringLiteral("ann"));
    return r;
}

//! A room whose bridge allows replies and reactions, or neither.
chat::ChatRoom replyingRoom(bool allows = true)
{
    // Both permissions are set together, so a room made with false loses the reply and the react
    // button at once.
    chat::RoomSpec::Fields spec;
    spec.reply = allows;
    spec.reaction = allows;
    chat::ChatRoom::Fields fields;
    fields.type = QStringLiteral("group");
    fields.roomSpec = std::make_shared<const chat::RoomSpec>(kRoom, spec);
    return chat::ChatRoom(kRoom, fields);
}

//! The chat window and the program as the viewer's actions see them, recording each call.
struct ActionsRecorder
{
    // Read again at each call of the room port, so a test can change or clear it after ports() was
    // made.
    std::optional<chat::ChatRoom> room = replyingRoom();
    QSet<QString> selection;
    std::vector<QStringList> attached;
    std::vector<QStringList> detached;
    bool assistantShown = false;
    QStringList toggledFrom;
    QStringList counted;
    QStringList errors;
    std::vector<std::pair<QString, QString>> reactions; //!< (event id, key)
    bool failReactions = false;
    // Tasks are stored with their delay instead of being run. A test checks the delay and calls
    // the task by hand, without waiting.
    std::deque<std::pair<int, std::function<void()>>> timers;
    QStringList replies;
    int closes = 0;

    // The callbacks here and in ports() keep a pointer to this recorder, so it must stay in place
    // and outlive the viewer and the actions. The tests declare it first for that reason.
    chatui::MediaViewerPorts viewerPorts()
    {
        chatui::MediaViewerPorts p;
        p.close = [this] { ++closes; };
        return p;
    }

    chatui::MediaViewerActionPorts ports()
    {
        chatui::MediaViewerActionPorts p;
        p.room = [this] { return room; };
        // The user is kMe throughout, so the sender passed to viewerMedia() alone decides whether
        // a message is an own one.
        p.userId = [] { return std::optional<QString>(kMe); };
        p.selectedIds = [this] { return selection; };
        p.toggleSelection = [this](const chat::ChatEvent& e) {
            // QSet::remove() tells whether the id was there, so one call both unticks a selected
            // message and shows that an unselected one is to be added.
            if (!selection.remove(e.id()))
                selection.insert(e.id());
        };
        // One list per call, so a test can tell two messages attached one by one from two attached
        // together.
        p.attachAssistant = [this](const std::vector<chat::ChatEvent>& e) { attached.push_back(eventIds(e)); };
        p.detachAssistant = [this](const std::vector<chat::ChatEvent>& e) { detached.push_back(eventIds(e)); };
        p.assistantVisible = [this] { return assistantShown; };
        // Flips the assistant, as opposed to showing it: a call while it is shown would hide it.
        // The tests rely on this to catch a needless toggle.
        p.toggleAssistant = [this](const QString& from) {
            toggledFrom << from;
            assistantShown = !assistantShown;
        };
        p.count = [this](const QString& counter) { counted << counter; };
        // The reaction is recorded before its outcome is chosen, so refused ones are in the list
        // too. failReactions is read at the call, which lets a test switch it between two
        // reactions.
        p.sendReaction = [this](chat::ChatRoom, QString key, chat::ChatEvent event) {
            reactions.emplace_back(event.id(), key);
            return failReactions ? Future<void>::failed(std::make_exception_ptr(std::runtime_error("refused")))
                                 : Future<void>::ready();
        };
        p.showError = [this](const QString& key) { errors << key; };
        p.after = [this](int ms, std::function<void()> task) { timers.emplace_back(ms, std::move(task)); };
        p.reply = [this](const chat::ChatEvent& e) { replies << e.id(); };
        return p;
    }
};

// The video stands between two images, so a test can open the viewer on the first item, the middle
// one or the last and see from the id which page was used.
std::vector<chat::ChatEvent> viewerAlbum()
{
    return {viewerMedia(QStringLiteral("$i1"), chat::ChatContentType::image),
            viewerMedia(QStringLiteral("$v1"), chat::ChatContentType::video),
            viewerMedia(QStringLiteral("$i2"), chat::ChatContentType::image)};
}

TEST(MediaViewerActionsTest, TheButtonsFollowWhatTheMessageAllows)
{
    // No actions, and actions with nothing allowed, both give an empty bar. Being able to select
    // is enough for the "more" button.
    EXPECT_TRUE(chatui::MediaViewerActions::buttonsFor(std::nullopt).isEmpty());
    EXPECT_TRUE(chatui::MediaViewerActions::buttonsFor(chat::MessageActions{}).isEmpty());
    chat::MessageActions selectOnly;
    selectOnly.canSelect = true;
    EXPECT_EQ(chatui::MediaViewerActions::buttonsFor(selectOnly), QStringList{QStringLiteral("more")});

    // The lists are compared in order, so this also fixes the order of the buttons in the bar.
    const QStringList all{QStringLiteral("askAi"), QStringLiteral("react"), QStringLiteral("reply"), QStringLiteral("more")};
    struct Case
    {
        const char* name;
        chat::ChatEvent event;
        bool room;
        // Matters only when there is a room; without one there is no room spec to ask.
        bool bridgeAllows;
        QStringList buttons;
    };
    // Pending and failed messages keep just "more", even where the bridge allows replies and
    // reactions: the send status outweighs the room's permissions.
    const std::vector<Case> cases{
        {"another user's image", viewerMedia(QStringLiteral("$a"), chat::ChatContentType::image), true, true, all},
        {"an own video", viewerMedia(QStringLiteral("$a"), chat::ChatContentType::video, kMe), true, true, all},
        {"an own image where the bridge allows no replies or reactions",
         viewerMedia(QStringLiteral("$a"), chat::ChatContentType::image, kMe), true, false,
         {QStringLiteral("askAi"), QStringLiteral("more")}},
        {"an image being sent", viewerMedia(QStringLiteral("$a"), chat::ChatContentType::image, kMe, chat::ChatSendStatus::pending),
         true, true, {QStringLiteral("more")}},
        {"an image that failed to send",
         viewerMedia(QStringLiteral("$a"), chat::ChatContentType::image, kMe, chat::ChatSendStatus::failed), true, true,
         {QStringLiteral("more")}},
        {"no room", viewerMedia(QStringLiteral("$a"), chat::ChatContentType::image), false, true, {}},
    };
    for (const auto& c : cases) {
        // A new recorder, viewer and actions for each case, so no room or selection carries over
        // to the next.
        ActionsRecorder r;
        if (!c.room)
            r.room.reset();
        else if (!c.bridgeAllows)
            r.room = replyingRoom(false);
        chatui::MediaViewerState viewer({c.event}, QString(), false, r.viewerPorts());
        chatui::MediaViewerActions actions(&viewer, r.ports());
        EXPECT_EQ(actions.buttons(), c.buttons) << c.name;
    }

    // Without a chat window nothing is offered.
    ActionsRecorder r;
    chatui::MediaViewerState viewer({viewerMedia(QStringLiteral("$a"), chat::ChatContentType::image)}, QString(), false,
                                    r.viewerPorts());
    // None of the ports is set here, so the actions must check a port before calling it.
    chatui::MediaViewerActions alone(&viewer, {});
    EXPECT_TRUE(alone.buttons().isEmpty());
    EXPECT_FALSE(alone.selectionShown());
}

TEST(MediaViewerActionsTest, TheGridColumnsAndThePillPositionFollowTheirTables)
{
    const std::vector<std::pair<utils::ScreenSize::Value, int>> columns{
        {utils::ScreenSize::Xs, 2}, {utils::ScreenSize::Sm, 3}, {utils::ScreenSize::Md, 4}, {utils::ScreenSize::Lg, 5},
        {utils::ScreenSize::Xl, 6}};
    for (const auto& [size, count] : columns)
        EXPECT_EQ(chatui::MediaViewerActions::gridColumns(size), count) << utils::ScreenSize::toString(size).toStdString();
    // The column count depends on the width alone, so it works without a viewer or ports. A width
    // of 420 gives 2 columns, as for Xs, and 1700 gives 6, as for Xl.
    chatui::MediaViewerActions none(nullptr, {});
    EXPECT_EQ(none.columnsForWidth(420), 2);
    EXPECT_EQ(none.columnsForWidth(1700), 6);

    struct Pill
    {
        bool video;
        bool controls;
        double bottom;
    };
    // All four combinations are tried. The pill rises from 12 to 96 only when a video has its
    // controls shown; controls without a video, or a video without controls, leave it down.
    for (const auto& p : {Pill{false, false, 12}, Pill{false, true, 12}, Pill{true, false, 12}, Pill{true, true, 96}})
        EXPECT_EQ(chatui::MediaViewerActions::pillBottom(p.video, p.controls), p.bottom) << p.video << p.controls;
}

// The reply runs in two steps: the viewer closes at once, then a task is set for 200 milliseconds
// later that hands the message to the chat window.
TEST(MediaViewerActionsTest, ReplyClosesTheViewerFirstAndCallsBack200MillisecondsLater)
{
    ActionsRecorder r;
    // Opened on the middle item, so the id in the reply shows that the current page is used and
    // not the first item.
    chatui::MediaViewerState viewer(viewerAlbum(), QStringLiteral("$v1"), false, r.viewerPorts());
    chatui::MediaViewerActions actions(&viewer, r.ports());
    QSignalSpy closing(&viewer, &chatui::MediaViewerState::closeRequested);
    actions.reply();
    EXPECT_EQ(r.closes, 1);
    EXPECT_EQ(closing.count(), 1);
    // Nothing has been replied yet: the callback waits in the recorder's timers until the test
    // runs it.
    EXPECT_TRUE(r.replies.isEmpty());
    ASSERT_EQ(r.timers.size(), 1u);
    EXPECT_EQ(r.timers.front().first, 200);
    r.timers.front().second();
    EXPECT_EQ(r.replies, QStringList{QStringLiteral("$v1")});
}

TEST(MediaViewerActionsTest, AskingTheAssistantAttachesCountsShowsTheAssistantOnceAndCloses)
{
    // Both starting states must end with the assistant shown. Since the port flips it, the actions
    // have to ask whether it is visible first and toggle only when it is not.
    for (const bool shown : {false, true}) {
        ActionsRecorder r;
        r.assistantShown = shown;
        chatui::MediaViewerState viewer(viewerAlbum(), QStringLiteral("$i2"), false, r.viewerPorts());
        chatui::MediaViewerActions actions(&viewer, r.ports());
        actions.askAssistant();
        ASSERT_EQ(r.attached.size(), 1u);
        EXPECT_EQ(r.attached[0], QStringList{QStringLiteral("$i2")});
        EXPECT_EQ(r.counted, QStringList{QStringLiteral("askAiMedia")});
        // The toggle gets the name of the place it came from; an assistant that was already shown
        // gets no toggle at all.
        EXPECT_EQ(r.toggledFrom, shown ? QStringList() : QStringList{QStringLiteral("ask_ai_media")});
        EXPECT_TRUE(r.assistantShown);
        EXPECT_EQ(r.closes, 1);
    }
}

TEST(MediaViewerActionsTest, GridTogglesKeepTheSelectionAndTheAssistantInStep)
{
    ActionsRecorder r;
    chatui::MediaViewerState viewer(viewerAlbum(), QString(), false, r.viewerPorts());
    chatui::MediaViewerActions actions(&viewer, r.ports());
    EXPECT_FALSE(actions.selectionShown());

    // Ticks $i1, ticks $v1, unticks $i1. Each tick attaches that message and each untick detaches
    // it, so two lists are attached, one is detached, and $v1 is left in the selection.
    actions.toggleGridSelection(QStringLiteral("$i1"));
    EXPECT_TRUE(actions.selectionShown());
    actions.toggleGridSelection(QStringLiteral("$v1"));
    actions.toggleGridSelection(QStringLiteral("$i1"));
    EXPECT_EQ(r.selection, QSet<QString>{QStringLiteral("$v1")});
    EXPECT_EQ(r.attached, (std::vector<QStringList>{{QStringLiteral("$i1")}, {QStringLiteral("$v1")}}));
    EXPECT_EQ(r.detached, (std::vector<QStringList>{{QStringLiteral("$i1")}}));
    EXPECT_TRUE(actions.selectionShown());
    EXPECT_EQ(actions.selectedIdList(), QStringList{QStringLiteral("$v1")});
    // An id that is not one of the viewer's items changes nothing.
    actions.toggleGridSelection(QStringLiteral("$elsewhere"));
    // Still the two attachments from before, although an id was passed.
    EXPECT_EQ(r.attached.size(), 2u);
    // The last one unticked: back to the pages, the assistant has nothing left of them.
    actions.toggleGridSelection(QStringLiteral("$v1"));
    EXPECT_FALSE(actions.selectionShown());
    EXPECT_EQ(r.detached.back(), QStringList{QStringLiteral("$v1")});

    // Opened to select, the grid stays when nothing is selected.
    chatui::MediaViewerState selecting(viewerAlbum(), QString(), true, r.viewerPorts());
    // Shares the recorder with the first viewer. Its selection is empty again at this point, so
    // the grid is shown because the viewer was opened to select.
    chatui::MediaViewerActions selectingActions(&selecting, r.ports());
    EXPECT_TRUE(selectingActions.selectionShown());
    // Ticks and unticks the same item. In the first viewer an empty selection went back to the
    // pages; here the grid stays.
    selectingActions.toggleGridSelection(QStringLiteral("$i2"));
    selectingActions.toggleGridSelection(QStringLiteral("$i2"));
    EXPECT_TRUE(r.selection.isEmpty());
    EXPECT_TRUE(selectingActions.selectionShown());
}

TEST(MediaViewerActionsTest, AFailedReactionLogsAndShowsTheSnackbarOnlyWhileTheViewerIsShown)
{
    ActionsRecorder r;
    chatui::MediaViewerState viewer(viewerAlbum(), QStringLiteral("$i1"), false, r.viewerPorts());
    chatui::MediaViewerActions actions(&viewer, r.ports());
    const QString failed = QStringLiteral("MEDIA VIEWER: reaction failed");
    LogCapture log;
    // The first reaction succeeds and the second is refused. Both reach the port, but a single
    // error and a single log line are expected, so success must leave no trace in either.
    actions.react(QStringLiteral("👍"));
    r.failReactions = true;
    actions.react(QStringLiteral("🔥"));
    EXPECT_TRUE(spinUntil([&] { return !r.errors.isEmpty(); }));
    EXPECT_EQ(r.errors, QStringList{QStringLiteral("chat.reaction_failed")});
    EXPECT_EQ(log.countIn(QStringLiteral("features.chat"), failed), 1);
    EXPECT_EQ(r.reactions, (std::vector<std::pair<QString, QString>>{{QStringLiteral("$i1"), QStringLiteral("👍")},
                                                                      {QStringLiteral("$i1"), QStringLiteral("🔥")}}));

    // A reaction that fails after the viewer went is logged, but shows nothing.
    Completer<void> late;
    // Same ports except for the sending, which now returns a future that the test completes
    // itself. That lets the viewer be closed while the reaction is still under way.
    auto ports = r.ports();
    ports.sendReaction = [&late](chat::ChatRoom, QString, chat::ChatEvent) { return late.future(); };
    chatui::MediaViewerActions slow(&viewer, std::move(ports));
    slow.react(QStringLiteral("😂"));
    // Closed before the future fails: the order is the point of this step. The failure still
    // reaches the log, raising its count to 2, while the errors shown stay at 1.
    slow.closed();
    late.completeError(std::make_exception_ptr(std::runtime_error("refused")));
    EXPECT_TRUE(spinUntil([&] { return log.countIn(QStringLiteral("features.chat"), failed) == 2; }));
    EXPECT_EQ(r.errors.size(), 1);
    EXPECT_EQ(log.countIn(QStringLiteral("features.chat"), failed), 2);
    // Once closed, nothing more is sent.
    slow.react(QStringLiteral("😂"));
    EXPECT_EQ(r.reactions.size(), 2u);
}

// Through a chat window over the scripted store: the pill follows a reaction that arrives
// while the viewer is open, and the grid's toggles reach the window and the assistant.
class MediaViewerWindowTest : public ::testing::Test
{
protected:
    // Goes the real way to a viewer: fill the store, load the room in a chat window, then ask that
    // window to open the viewer on $p2. Tests therefore start on the second of two pictures, with
    // nothing selected.
    void SetUp() override
    {
        auto context = std::make_shared<chat::FixedChatModelContext>();
        context->userId = kMe;
        backend->context = context;
        backend->storedRoom = replyingRoom();
        auto a = viewerMedia(QStringLiteral("$p1"), chat::ChatContentType::image).fields();
        // The fixture messages are made with the same time, so each picture gets its own to put
        // $p1 before $p2.
        a.serverTs = at(10);
        auto b = viewerMedia(QStringLiteral("$p2"), chat::ChatContentType::image).fields();
        b.serverTs = at(11);
        backend->add(chat::ChatEvent(std::move(a)));
        backend->add(chat::ChatEvent(std::move(b)));
        chatui::ChatFeatureEnvironment env;
        // Stand in for the assistant; each call is kept as one list of ids, so batches and single
        // messages can be told apart.
        env.attachAssistantEvents = [this](const std::vector<chat::ChatEvent>& e) { attached << eventIds(e); };
        env.detachAssistantEvents = [this](const std::vector<chat::ChatEvent>& e) { detached << eventIds(e); };
        state = std::make_unique<chatui::ChatWindowState>(backend, texts, std::move(env));
        state->setRoomId(kRoom);
        // The viewer is opened by event ids, so the timeline must hold its events before
        // openMediaViewer() is called.
        ASSERT_TRUE(spinUntil([&] { return state->loaded() && !state->controller()->timeline().empty(); }));
        // Set up before the call, as the signal is expected to come during openMediaViewer(): its
        // count is checked right after, with no waiting.
        QSignalSpy requested(state.get(), &chatui::ChatWindowState::mediaViewerRequested);
        state->openMediaViewer({QStringLiteral("$p1"), QStringLiteral("$p2")}, QStringLiteral("$p2"), false);
        ASSERT_EQ(requested.count(), 1);
        // The signal carries three plain QObject pointers in a fixed order: viewer, video,
        // actions. A changed order makes a cast give null, which the last check of SetUp()
        // catches.
        viewer = qobject_cast<chatui::MediaViewerState*>(requested[0][0].value<QObject*>());
        // The test, not a script engine, owns the viewer here.
        if (viewer)
            QQmlEngine::setObjectOwnership(viewer, QQmlEngine::CppOwnership);
        video = qobject_cast<chatui::MediaViewerVideo*>(requested[0][1].value<QObject*>());
        actions = qobject_cast<chatui::MediaViewerActions*>(requested[0][2].value<QObject*>());
        ASSERT_TRUE(viewer && video && actions);
    }
    void TearDown() override
    {
        // The viewer goes before the window state that made it. If it is gone already, or SetUp()
        // stopped early, the pointer is null and deleting it does nothing.
        delete viewer.data();
        state.reset();
    }

    std::shared_ptr<FakeWindowBackend> backend = std::make_shared<FakeWindowBackend>();
    chat::EnglishChatTexts texts;
    std::unique_ptr<chatui::ChatWindowState> state;
    // Becomes null by itself when the viewer is destroyed elsewhere, so TearDown() cannot delete
    // it twice.
    QPointer<chatui::MediaViewerState> viewer;
    chatui::MediaViewerVideo* video = nullptr;
    chatui::MediaViewerActions* actions = nullptr;
    QList<QStringList> attached;
    QList<QStringList> detached;
};

TEST_F(MediaViewerWindowTest, AReactionArrivingWhileTheViewerIsOpenShowsInThePill)
{
    // The starting point: no reactions, so no pill, and all four buttons, because the room allows
    // replies and reactions.
    EXPECT_FALSE(actions->pillShown());
    EXPECT_EQ(actions->buttons().size(), 4);
    EXPECT_FALSE(actions->timeText().isEmpty());

    // The event is copied, given a reaction and stored again under its id. The store is changed
    // first and the callback sent after, so whoever reads the event on the callback finds the new
    // version.
    auto reacted = backend->find(QStringLiteral("$p2"))->fields();
    reacted.reactions = QList<chat::ChatReaction>{viewerReaction(QStringLiteral("$r1"), QStringLiteral("$p2"), kAnn, QStringLiteral("🎉"))};
    backend->add(chat::ChatEvent(std::move(reacted)));
    QSignalSpy changed(actions, &chatui::MediaViewerActions::changed);
    backend->activeCallback(QStringLiteral("$p2"));
    ASSERT_TRUE(spinUntil([&] { return actions->pillShown(); }));
    // At least one, because how often the actions report a change on the way is not fixed.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(actions->pillEventId(), QStringLiteral("$p2"));
    EXPECT_EQ(actions->pillText(), QStringLiteral("🎉"));
    ASSERT_EQ(actions->pillReactions().size(), 1);
    EXPECT_EQ(actions->pillReactions()[0].toMap().value(QStringLiteral("key")).toString(), QStringLiteral("🎉"));
}

TEST_F(MediaViewerWindowTest, GridTogglesSelectTheMessagesOneByOneAndAttachThem)
{
    // The toggle goes from the actions through the window's own selection, which is why the
    // window's count and its "select" usage are checked, and not just the actions.
    actions->toggleGridSelection(QStringLiteral("$p1"));
    EXPECT_EQ(state->selectedCount(), 1);
    EXPECT_TRUE(actions->selectionShown());
    EXPECT_FALSE(actions->pillShown());
    EXPECT_EQ(attached, QList<QStringList>{{QStringLiteral("$p1")}});
    EXPECT_TRUE(backend->counted.contains(QStringLiteral("select")));
    actions->toggleGridSelection(QStringLiteral("$p1"));
    EXPECT_EQ(state->selectedCount(), 0);
    EXPECT_EQ(detached, QList<QStringList>{{QStringLiteral("$p1")}});
    EXPECT_FALSE(actions->selectionShown());

    // The reply reaches the window as the composer's target once the viewer has closed.
    QSignalSpy replies(state.get(), &chatui::ChatWindowState::mediaReplyRequested);
    QSignalSpy closing(viewer.data(), &chatui::MediaViewerState::closeRequested);
    // Unlike the recorder, the window uses a real timer here: the close comes at once, the reply
    // only after waiting.
    actions->reply();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(replies.count(), 0);
    ASSERT_TRUE(spinUntil([&] { return replies.count() == 1; }));
    // The reply is for $p2, the page the viewer is on, although the grid toggles above were on
    // $p1.
    EXPECT_EQ(replies[0][0].toMap().value(QStringLiteral("eventId")).toString(), QStringLiteral("$p2"));
}

// One long walk through a single window: bar, reaction, grid, back to the pages, then drags. Each
// step starts from the state the one before left, so steps cannot be moved around freely.
TEST_F(MediaViewerWindowTest, TheAppBarAndTheGridOnScreen)
{
    ScopedTheme theme;
    chat::EnglishChatTexts texts;
    QQmlEngine engine;
    // Listens from before the window is made, so warnings from the first bindings are caught as
    // well.
    const QmlWarnings warnings{&engine};
    theme.giveTo(engine);
    ui::QmlProgramObjects::provide<chat::ChatTexts>(engine, &texts);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The two pieces of QML text add properties to the window and a handler that stores the
    // arguments of moreActionsRequested in them, where the test can read them back.
    std::unique_ptr<QQuickWindow> window = openMediaViewerWindow(
        engine, viewer.data(), video, actions, " property var anchor: null; property string moreFor",
        "  onMoreActionsRequested: (anchor, eventId) => { win.anchor = anchor; win.moreFor = eventId }");
    ASSERT_TRUE(window);
    QObject* shown = window->property("shown").value<QObject*>();
    settle();
    const auto item = [&](const QString& name) {
        // Starts one level above the content item where there is one, so items placed beside the
        // content item are found too.
        QQuickItem* root = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        return findItem(root, name);
    };
    QQuickItem* bar = item(QStringLiteral("mediaViewerAppBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->height(), 50);
    EXPECT_FALSE(item(QStringLiteral("mediaViewerTime"))->property("text").toString().isEmpty());
    QQuickItem* more = item(QStringLiteral("mediaViewerAction_more"));
    ASSERT_TRUE(more && item(QStringLiteral("mediaViewerAction_askAi")) && item(QStringLiteral("mediaViewerAction_react"))
                && item(QStringLiteral("mediaViewerAction_reply")));
    // In the Part's order, the close button last.
    EXPECT_LT(item(QStringLiteral("mediaViewerAction_askAi"))->mapToScene({}).x(), more->mapToScene({}).x());
    // Compared in scene coordinates, since positions relative to different parents cannot be
    // compared.
    EXPECT_LT(more->mapToScene({}).x(), item(QStringLiteral("mediaViewerClose"))->mapToScene({}).x());
    const QPointF at = more->mapToScene(QPointF(more->width() / 2, more->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint());
    settle();
    // The menu needs the button itself as its anchor, and the id of the message on the current
    // page.
    EXPECT_EQ(window->property("anchor").value<QObject*>(), more);
    EXPECT_EQ(window->property("moreFor").toString(), QStringLiteral("$p2"));

    // React opens the quick bar under the button; the chosen emoji goes to the message.
    QQuickItem* react = item(QStringLiteral("mediaViewerAction_react"));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, react->mapToScene(QPointF(react->width() / 2, react->height() / 2)).toPoint());
    QQuickItem* thumbsUp = nullptr;
    // The bar appears some time after the click, so the lookup is repeated and its result kept in
    // thumbsUp for the click further down.
    ASSERT_TRUE(spinUntil([&] { return (thumbsUp = item(QStringLiteral("quickReaction_👍"))) != nullptr && thumbsUp->isVisible(); }));
    settle();
    QQuickItem* reactionBar = item(QStringLiteral("messageReactionBar"));
    ASSERT_TRUE(reactionBar);
    // The top of the bar is to lie at the bottom edge of the button, give or take 12.
    EXPECT_NEAR(reactionBar->mapToScene({}).y(), react->mapToScene({}).y() + react->height(), 12);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, thumbsUp->mapToScene(QPointF(thumbsUp->width() / 2, thumbsUp->height() / 2)).toPoint());
    // Sending goes through the window to the store, so it is waited for and not expected right
    // after the click.
    ASSERT_TRUE(spinUntil([&] { return !backend->reactionsSent.empty(); }));
    EXPECT_EQ(backend->reactionsSent.front(), std::make_pair(QStringLiteral("$p2"), QStringLiteral("👍")));
    settle();

    // The menu's select entry turns the viewer into the grid with that item ticked.
    QMetaObject::invokeMethod(shown, "toggleGridSelection", Q_ARG(QVariant, QStringLiteral("$p2")));
    settle();
    // The switch to the grid takes time; a cell is looked for too, because the grid can be visible
    // before its cells exist.
    ASSERT_TRUE(spinUntil([&] {
        QQuickItem* grid = item(QStringLiteral("media-selection-grid"));
        return grid && grid->isVisible() && item(QStringLiteral("gridCell_$p1"));
    }));
    EXPECT_EQ(item(QStringLiteral("media-selection-grid"))->property("columns").toInt(), 4);
    // The button must be gone, not just hidden: the bar offers no message actions while the grid
    // is shown.
    EXPECT_FALSE(item(QStringLiteral("mediaViewerAction_more")));
    EXPECT_EQ(item(QStringLiteral("viewer-thumbnails")), nullptr);
    // Each cell has a check of the same name, so the search starts at the cell. It is done anew at
    // each call.
    const auto check = [&](const QString& id) {
        return findItem(item(QStringLiteral("gridCell_") + id), QStringLiteral("selectionCheck"));
    };
    ASSERT_TRUE(check(QStringLiteral("$p1")) && check(QStringLiteral("$p2")));
    // The check exists in both cells and is shown by its opacity, so being ticked means 1 and not
    // being ticked means 0. Waiting lets a fade finish.
    EXPECT_TRUE(spinUntil([&] { return check(QStringLiteral("$p2"))->opacity() == 1 && check(QStringLiteral("$p1"))->opacity() == 0; }));
    EXPECT_EQ(findItem(item(QStringLiteral("gridCell_$p1")), QStringLiteral("selectionCheckbox"))->width(), 24);
    // A tap on the other cell ticks it too and attaches it; it goes in once the grid has come
    // in all the way, since a loaded machine can still be running the cross-fade here.
    ASSERT_TRUE(spinUntil([&] {
        QQuickItem* slot = item(QStringLiteral("media-selection-grid"))->parentItem();
        return slot && slot->opacity() == 1 && slot->scale() == 1;
    }));
    QQuickItem* cell = item(QStringLiteral("gridCell_$p1"));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)).toPoint());
    // $p2 was ticked by the menu entry, $p1 by this tap, which makes two.
    EXPECT_TRUE(spinUntil([&] { return state->selectedCount() == 2; }));
    EXPECT_EQ(state->selectedCount(), 2);
    // The tap attaches the new message alone, not the whole selection again.
    EXPECT_EQ(attached.back(), QStringList{QStringLiteral("$p1")});

    // Unticking both returns to the pages.
    actions->toggleGridSelection(QStringLiteral("$p1"));
    actions->toggleGridSelection(QStringLiteral("$p2"));
    // Waits for full opacity and not just visibility, as the gestures that follow need pages that
    // have finished coming in.
    ASSERT_TRUE(spinUntil([&] {
        QQuickItem* pages = item(QStringLiteral("mediaViewerPages"));
        return pages && pages->isVisible() && pages->opacity() == 1;
    }));
    EXPECT_TRUE(item(QStringLiteral("mediaViewerAction_more")));

    // A downward drag on the picture closes the viewer.
    QQuickItem* pages = item(QStringLiteral("mediaViewerPages"));
    const QPoint start = pages->mapToScene(QPointF(pages->width() / 2, pages->height() / 2)).toPoint();
    // Created here, so it counts close requests from the drags alone.
    QSignalSpy closing(viewer.data(), &chatui::MediaViewerState::closeRequested);
    // The first double click zooms in and the second zooms out again. The drags that follow start
    // from a picture that is not zoomed; the pauses keep the gestures apart.
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, start);
    ASSERT_TRUE(spinUntil([&] { return viewer->zoomed(); }, std::chrono::seconds(5)));
    QTest::qWait(400);
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, start);
    ASSERT_TRUE(spinUntil([&] { return !viewer->zoomed(); }, std::chrono::seconds(5)));
    QTest::qWait(400);
    // The picture follows the pointer all the way, though it moves down under it: a slow drag
    // that lets the page catch up between moves is not halved.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, start);
    // Five moves of 20 with a pause after each, 100 in all. If the offset were measured against
    // the moving picture, each step would lose part of its way; the expected result is the full
    // 100, within 1.
    for (int dy = 20; dy <= 100; dy += 20) {
        QTest::mouseMove(window.get(), start + QPoint(0, dy), 10);
        QTest::qWait(160);
    }
    EXPECT_NEAR(viewer->dragOffset(), 100, 1);
    // Moving back to the start before letting go cancels the drag: the offset returns to 0 and no
    // close is requested.
    QTest::mouseMove(window.get(), start, 10);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, start, 10);
    EXPECT_TRUE(spinUntil([&] { return viewer->dragOffset() == 0; }, std::chrono::seconds(5))) << viewer->dragOffset();
    EXPECT_EQ(closing.count(), 0) << "a drag brought back to its start does not close the viewer";
    QTest::qWait(400);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, start);
    // Thirty-five moves of 6 reach 210, and the release comes at that point. Letting go that far
    // down closes the viewer, with exactly one request.
    for (int dy = 6; dy <= 210; dy += 6)
        QTest::mouseMove(window.get(), start + QPoint(0, dy), 10);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, start + QPoint(0, 210), 10);
    EXPECT_TRUE(spinUntil([&] { return closing.count() == 1; }, std::chrono::seconds(5))) << viewer->dragOffset();
    // Lets late bindings run, so their warnings are in the list before it is checked.
    settle();
    // The pictures of messages without an info block bind as those with one: every
    // property of the pages, the strip and the grid took a value.
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join(u'\n').toStdString();
}

} // namespace
