// The assistant screen: where its parts stand in each form and through the glide from the
// welcome to the conversation, and what it shows in each state of the controller.
#include "core/async/Clock.h"
#include "features/assistant/AssistantHost.h"
#include "features/assistant/state/VarnelChatLayout.h"
#include "features/assistant/state/VarnelDetailState.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "tests/features/assistant/SearchFixture.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellum::assistant::test {
namespace varnel_chat_test {

using namespace dorvik;
using namespace dorvik::varnel;
using ::pellum::test::findItem;
using ::pellum::test::settle;
using ::pellum::test::spinUntil;

// Calls the static inputBoxAt() with nothing else set up, so the geometry is checked apart from
// the animation; t is the glide's position, 0 at the welcome and 1 at the conversation.
TEST(VarnelChatLayout, TheInputBoxGlidesFromBelowTheMiddleToTheBottom)
{
    struct Case
    {
        QSizeF screen;
        double bottomInset;
        // The height and width the box last reported; {0, 0} stands for no measurement yet, where
        // the expected box falls back to a size derived from the screen.
        QSizeF measured;
        double t;
        QRectF box;
    };
    // Worked for 800 high without an inset: the welcome's top is 800 / 2 + 24 = 424, the
    // conversation's is 800 - 12 - 56 = 732, and t 0.5 gives the mean, 578. An inset of 40 is
    // taken off the height first: 760 / 2 + 24 = 404 and 760 - 12 - 80 = 668. Across, the box is
    // centred: (1200 - 676) / 2 = 262.
    const Case cases[] = {
        // Welcome, conversation and half-way on an 800-high screen, a 56-high box.
        {{1200, 800}, 0, {676, 56}, 0, {262, 424, 676, 56}},
        {{1200, 800}, 0, {676, 56}, 1, {262, 732, 676, 56}},
        {{1200, 800}, 0, {676, 56}, 0.5, {262, 578, 676, 56}},
        // Before the first measurement: 48 less than the screen up to 724, 56 high.
        {{600, 800}, 0, {0, 0}, 0, {24, 424, 552, 56}},
        {{1200, 800}, 0, {0, 0}, 1, {262, 732, 676, 56}},
        // The bottom inset lifts both places.
        {{600, 800}, 40, {552, 80}, 0, {24, 404, 552, 80}},
        {{600, 800}, 40, {552, 80}, 1, {24, 668, 552, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.width() << "x" << c.screen.height() << " t " << c.t);
        EXPECT_EQ(VarnelChatLayout::inputBoxAt(c.screen, c.bottomInset, c.measured, c.t), c.box);
    }
}

// Sets the mode, the narrow shell and the reading direction on a layout of fixed size and reads
// back what each combination derives. The size is the same in each case, so a difference in the
// results comes from those three inputs.
TEST(VarnelChatLayout, EachFormHasItsInsetsCornerCutoutAndSurface)
{
    struct Case
    {
        const char* mode;
        bool narrow;
        bool rtl;
        // The centre of the cutout, 24 in from the leading and top edges; {-1, -1} means that the
        // form has none. In the right-to-left sidebar it is measured from the other side: 400 - 24
        // = 376.
        QPointF corner;
        double topInset;
        const char* surface;
    };
    const Case cases[] = {
        {"fullscreen", false, false, {-1, -1}, 48, "tab"},
        {"fullscreen", true, false, {24, 24}, 48, "tab"},
        {"sidebar", false, false, {24, 24}, 48, "sidebar"},
        {"sidebar", false, true, {376, 24}, 48, "sidebar"},
        {"sheet", true, false, {-1, -1}, 0, "sheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        VarnelChatLayout layout;
        layout.setMode(QString::fromLatin1(c.mode));
        layout.setNarrowShell(c.narrow);
        layout.setRightToLeft(c.rtl);
        layout.setWidth(400);
        layout.setHeight(700);
        layout.setMeasuredHeight(60);
        EXPECT_EQ(layout.cornerCutout(), c.corner);
        EXPECT_EQ(layout.topInset(), c.topInset);
        // The header and the top inset go together: a form with 48 on top has a header, the sheet
        // with 0 has none.
        EXPECT_EQ(layout.hasHeader(), c.topInset > 0);
        EXPECT_EQ(layout.surface(), QString::fromLatin1(c.surface));
        // The transcript keeps the box, 24 and the inset free below it.
        EXPECT_EQ(layout.bottomReserve(), 60 + 24);
    }
}

// The place is what remains between the header and the welcome, 16 in from either side. It depends
// on the welcome's bottom edge, so a change to the input box's welcome position moves these
// numbers too.
TEST(VarnelChatLayout, TheFillCardStandsBetweenTheHeaderAndTheWelcome)
{
    struct Case
    {
        const char* mode;
        double width;
        double height;
        QRectF area;
    };
    // In the last case the welcome's bottom edge is 100 / 2 + 24 - 48 = 26, so the place would end
    // at -14, above its own top at 48. The height is held at 0 while the top and the width stay as
    // usual.
    const Case cases[] = {
        // 800 high: the welcome's bottom edge is 376 from the top, the card's place ends 40 above.
        {"fullscreen", 1200, 800, {16, 48, 1168, 336 - 48}},
        {"sidebar", 400, 800, {16, 48, 368, 336 - 48}},
        // No header in the sheet: the place starts at the top.
        {"sheet", 400, 800, {16, 0, 368, 336}},
        // Too low a screen for a place: no height, never a negative one.
        {"fullscreen", 300, 100, {16, 48, 268, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.width << "x" << c.height);
        VarnelChatLayout layout;
        layout.setMode(QString::fromLatin1(c.mode));
        layout.setWidth(c.width);
        layout.setHeight(c.height);
        EXPECT_EQ(layout.fillCardArea(), c.area);
    }
}

// Follows one layout through a glide, a turn half-way and a second glide to the end. Time moves by
// clock.advance() alone, so the positions do not depend on how fast the test runs.
TEST(VarnelChatLayout, TheGlideTakes600MsAndTurnsBackFromWhereItIs)
{
    // Declared before the layout, so the clock is there when the layout starts its glide and is
    // still there when the layout is destroyed.
    async::FakeClock clock;
    VarnelChatLayout layout;
    layout.setWidth(1200);
    layout.setHeight(800);
    EXPECT_EQ(layout.t(), 0);
    EXPECT_EQ(layout.inputBox().top(), 424);
    EXPECT_EQ(layout.transcriptTop(), 400) << "the transcript starts half the screen down";
    EXPECT_EQ(layout.welcomeBottom(), 376) << "48 above the box";

    layout.setConversation(true);
    // 304 of 600 ms is a little past half the time. The checks below leave a margin around 0.5
    // instead of fixing an exact value, so they do not pin the easing curve.
    clock.advance(std::chrono::milliseconds(304));
    const double midway = layout.t();
    EXPECT_GT(midway, 0.4);
    EXPECT_LT(midway, 0.6);
    EXPECT_GT(layout.inputBox().top(), 424);
    EXPECT_LT(layout.inputBox().top(), 732);

    // Turned back half-way: it goes down from where it is, not from its end.
    layout.setConversation(false);
    // One short step shows the direction: a reversal that started from the end would put t near 1,
    // above midway, and one that jumped to the start would put it below 0.3.
    clock.advance(std::chrono::milliseconds(16));
    EXPECT_LT(layout.t(), midway);
    EXPECT_GT(layout.t(), 0.3);
    layout.setConversation(true);
    // The full 600 ms are enough although this glide starts part of the way up, and t has to come
    // to rest on exactly 1, not close to it.
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(layout.t(), 1);
    EXPECT_EQ(layout.inputBox().top(), 732);
    EXPECT_EQ(layout.transcriptTop(), 0);
    EXPECT_EQ(layout.welcomeBottom(), 256) << "moved up by 120";
    EXPECT_EQ(clock.pendingTimers(), 0u) << "at rest no frame is pending";

    // No time is advanced after the jump, so t being 0 at once shows that it skips the glide.
    layout.jump(false);
    EXPECT_EQ(layout.t(), 0);
}

// Swaps the controller behind a host twice, first without a screen and then with one mounted, and
// looks at whether the new controller is started.
TEST(VarnelChat, AFreshControllerStartsWhileAScreenShowsIt)
{
    dorvik::varnel::test::VarnelHarness harness;
    std::unique_ptr<VarnelController> current = std::make_unique<VarnelController>(harness.ports());
    AssistantHost::Ports ports;
    // Captures the pointer variable by reference, so the host gets whichever controller is current
    // when it asks. Swapping current is not noticed by itself; refresh() has to follow.
    ports.controller = [&]() -> VarnelController& { return *current; };
    AssistantHost host(ports);
    host.refresh();
    EXPECT_EQ(host.status(), QStringLiteral("initial"));

    // No screen: a new controller waits for one.
    std::unique_ptr<VarnelController> retired = std::exchange(current, std::make_unique<VarnelController>(harness.ports()));
    host.refresh();
    settle();
    EXPECT_EQ(host.status(), QStringLiteral("initial"));

    // A screen starts it, and the next one in its place starts by itself.
    host.viewMounted(true);
    // The first start is asked for explicitly; after the next swap there is no such call, and the
    // mounted view alone has to be enough.
    host.initialize();
    ASSERT_TRUE(spinUntil([&] { return host.status() == QLatin1String("active"); }));
    // The replaced controller is kept in a local until the end of the test, so it is still alive
    // while refresh() moves the host over to the new one.
    std::unique_ptr<VarnelController> second = std::exchange(current, std::make_unique<VarnelController>(harness.ports()));
    host.refresh();
    EXPECT_TRUE(spinUntil([&] { return host.status() == QLatin1String("active"); }));
    // The status already read "active" before the swap, so it could still be the former
    // controller's. Asking the new controller itself settles that it was the one started.
    EXPECT_TRUE(current->isInitialized());
}

// A 1200 by 800 window filled by the chat; the positions expected in the tests are worked out from
// that size. testHost is a context property that has to be set before the component is created.
// The router is a stub that appends each location and a ";" to went, so a test can tell one call
// from two.
const char* kChatQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant
Window {
    width: 1200
    height: 800
    visible: true
    color: Theme.colors.pageBackground
    property var presses: []
    VarnelChat {
        objectName: "chat"
        anchors.fill: parent
        mode: "fullscreen"
        host: testHost
        router: QtObject {
            property string went
            function go(location) { went += location + ";" }
        }
    }
}
)";

// isVisible() is the effective visibility, so an item under a hidden parent counts as not shown. A
// name that is not found also gives false, which lets a test wait for items that are created
// later. Opacity is not considered and needs a check of its own.
bool shown(QQuickItem* root, const char* name)
{
    QQuickItem* item = findItem(root, QString::fromLatin1(name));
    return item && item->isVisible();
}

//! The screen over a controller whose first start fails.
struct ChatScreen
{
    // Builds the controller, the host and then the window over them, and waits until the window is
    // exposed at its full height. failingStarts is how many starts fail before one succeeds.
    explicit ChatScreen(int failingStarts)
    {
        VarnelControllerPorts ports = harness.ports();
        // starts is raised before the comparison: with failingStarts 1 the first call compares 1
        // <= 1 and fails, the second compares 2 <= 1 and succeeds. With 0 the first start already
        // succeeds.
        ports.initializeServices = [this, failingStarts]() -> Future<void> {
            // The message holds an address with a key in its query, so that the error test can see
            // whether the key reaches the screen.
            if (++starts <= failingStarts)
                return Future<void>::failed(std::make_exception_ptr(
                    std::runtime_error("backend refused https://api.example/v1/start?apikey=hunter2")));
            return Future<void>::ready();
        };
        // One key has real words with a "{}" for the error's text; other keys come back unchanged.
        ports.text = [](const QString& key) {
            return key == QLatin1String("errors.app_init_failed") ? QStringLiteral("Could not start: {}") : key;
        };
        controller = std::make_unique<VarnelController>(std::move(ports));
        AssistantHost::Ports hostPorts;
        hostPorts.controller = [this]() -> VarnelController& { return *controller; };
        // The prefix marks a text that came through the host's port, which tells it apart from the
        // controller's texts and from a raw error message.
        hostPorts.text = [](const QString& key) { return QStringLiteral("T:") + key; };
        hostPorts.setSurface = [this](const QString& surface) { surfaces << surface; };
        // Stands in for the source of the drafts count: it keeps the host's callback for the test
        // to call, reports 0 at once, and hands back the function that ends the subscription by
        // clearing the callback.
        hostPorts.followUnreviewedDrafts = [this](std::function<void(int)> changed) {
            drafts = std::move(changed);
            drafts(0);
            return std::function<void()>([this] { drafts = nullptr; });
        };
        host = std::make_unique<AssistantHost>(std::move(hostPorts));
        theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), host.get());
        QQmlComponent component(&engine);
        component.setData(kChatQml, QUrl(QStringLiteral("qrc:/varnel-chat-test.qml")));
        root.reset(component.create());
        // The cast gives null when creation failed or the root is not a window, and content is
        // then null as well. The tests assert on content first, before they look for items in it.
        window = qobject_cast<QQuickWindow*>(root.get());
        content = window ? window->contentItem() : nullptr;
        // The root is checked before the window is used, since a failed creation leaves both null.
        // ADD_FAILURE records the error without leaving the constructor; stopping is left to the
        // test's own assertion.
        if (!root)
            ADD_FAILURE() << component.errorString().toStdString();
        else if (!QTest::qWaitForWindowExposed(window) || !spinUntil([this] { return content->height() == 800; }))
            ADD_FAILURE() << "the window was not shown";
    }

    ::pellum::test::ScopedTheme theme;
    dorvik::varnel::test::VarnelHarness harness;
    int starts = 0;
    std::unique_ptr<VarnelController> controller;
    QStringList surfaces;
    // Has to stand before host: destroying the host ends its subscription, which writes to this
    // member, and members are destroyed in reverse order.
    std::function<void(int)> drafts;
    std::unique_ptr<AssistantHost> host;
    QQmlEngine engine;
    // Declared after the engine and the host, so the QML objects are destroyed before either of
    // them.
    std::unique_ptr<QObject> root;
    // Borrowed from root, as is content; both dangle once root is reset.
    QQuickWindow* window = nullptr;
    QQuickItem* content = nullptr;
};

// Walks one screen through its states in order: failed start, welcome, conversation, failed send
// and back to the welcome. Each part relies on the state that the one before it left.
TEST(VarnelChat, ShowsTheErrorStateWelcomeConversationAndSendError)
{
    ChatScreen screen(1);
    ASSERT_TRUE(screen.content);
    QQuickItem* content = screen.content;

    // The start failed: the error state, its text scrubbed, and a retry that starts again.
    ASSERT_TRUE(spinUntil([&] { return shown(content, "varnelStartError"); }));
    EXPECT_FALSE(shown(content, "varnelWelcome"));
    EXPECT_FALSE(shown(content, "assistantView")) << "no transcript before the start";
    auto* errorText = findItem(content, QStringLiteral("varnelStartErrorText"));
    ASSERT_NE(errorText, nullptr);
    const QString shownError = errorText->property("text").toString();
    EXPECT_TRUE(shownError.startsWith(QStringLiteral("Could not start: "))) << shownError.toStdString();
    EXPECT_FALSE(shownError.contains(QStringLiteral("hunter2"))) << shownError.toStdString();
    EXPECT_TRUE(shown(content, "varnelInputField")) << "the input stays";
    // Calls the button's press() by name, without a mouse event, so the retry does not depend on
    // where the button stands.
    QMetaObject::invokeMethod(findItem(content, QStringLiteral("varnelStartRetry")), "press");
    ASSERT_TRUE(spinUntil([&] { return shown(content, "varnelWelcome"); }));
    // One start when the screen appeared and one from the retry; a third would mean that something
    // else had started the controller too.
    EXPECT_EQ(screen.starts, 2);
    EXPECT_FALSE(shown(content, "varnelStartError"));

    // The welcome: the input box just below the middle.
    QQuickItem* input = findItem(content, QStringLiteral("varnelInputField"));
    ASSERT_NE(input, nullptr);
    // The same rule as in the layout test, with an inset of 0: 400 + 24 = 424.
    const double welcomeTop = (800 - 0) / 2.0 + 24;
    EXPECT_EQ(input->y(), welcomeTop);

    // The first message: the box glides to the bottom and the transcript comes in.
    screen.host->send(QStringLiteral("Hello"));
    // The harness records the call and leaves it unanswered, so the conversation is looked at
    // while the reply is still outstanding, until the test fails the call further down.
    ASSERT_TRUE(spinUntil([&] { return screen.harness.calls.size() == 1; }));
    // The glide runs in real time here, so the wait is given far more than its 600 ms.
    ASSERT_TRUE(spinUntil([&] { return !shown(content, "varnelWelcomeLayer"); }, std::chrono::milliseconds(3000)));
    // Uses the box's real height instead of 56, because the field measures itself in this test.
    EXPECT_EQ(input->y(), 800 - 12 - input->height());
    EXPECT_TRUE(shown(content, "assistantView"));
    QQuickItem* view = findItem(content, QStringLiteral("assistantView"));
    EXPECT_EQ(view->opacity(), 1);

    // A failed send: the block in the footer with its fixed words.
    screen.harness.calls[0]->fail(std::make_exception_ptr(std::runtime_error("HTTP 500")));
    settle();
    ASSERT_TRUE(spinUntil([&] { return shown(content, "assistantErrorBar"); }));
    // The bar shows the host's text for the key, and nothing of the "HTTP 500" that the call
    // failed with.
    EXPECT_EQ(findItem(content, QStringLiteral("assistantErrorText"))->property("text").toString(),
              QStringLiteral("T:varnel.send_error.hint"));
    // At 1200 wide the transcript's rows and footer keep to 724, centred.
    QQuickItem* bar = findItem(content, QStringLiteral("assistantErrorBar"));
    ASSERT_TRUE(spinUntil([&] { return bar->width() == 724; })) << bar->width();
    // (1200 - 724) / 2 = 238 from the window's left edge; mapToScene is needed because x() would
    // be relative to the bar's parent.
    EXPECT_EQ(bar->mapToScene(QPointF()).x(), (1200 - 724) / 2.0);
    QQuickItem* bubble = findItem(content, QStringLiteral("assistantUserBubble"));
    ASSERT_NE(bubble, nullptr);
    EXPECT_NEAR(bubble->mapToScene(QPointF(bubble->width(), 0)).x(), (1200 + 724) / 2.0, 1) << "the bubble ends at the rows' end";
    QMetaObject::invokeMethod(findItem(content, QStringLiteral("assistantErrorDismiss")), "press");
    EXPECT_TRUE(spinUntil([&] { return !shown(content, "assistantErrorBar"); }));

    // A new chat goes back to the welcome.
    screen.host->newChat();
    // Both are waited for together: the welcome can be visible while the box is still on its way
    // up to 424.
    EXPECT_TRUE(spinUntil([&] { return shown(content, "varnelWelcome") && input->y() == welcomeTop; },
                          std::chrono::milliseconds(3000)));
}

// Uses real mouse clicks, since it is about presses that land anywhere on the screen, and then
// plays the drafts source through the callback kept by ChatScreen.
TEST(VarnelChat, ThePressSetsTheSurfaceAndTheDraftsChipCountsAndOpensTheDrafts)
{
    ChatScreen screen(0);
    ASSERT_TRUE(screen.content);
    QQuickItem* content = screen.content;
    ASSERT_TRUE(spinUntil([&] { return shown(content, "varnelWelcome"); }));

    // Every press, not only the first, says where the assistant is used.
    ::pellum::test::clickCentre(screen.window, findItem(content, QStringLiteral("varnelWelcomeText")));
    // Waits past the double-click interval, so that the second click arrives as a separate press
    // and not as the second half of a double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    ::pellum::test::clickCentre(screen.window, findItem(content, QStringLiteral("varnelWelcomeText")));
    EXPECT_EQ(screen.surfaces, (QStringList{QStringLiteral("tab"), QStringLiteral("tab")}));

    // The drafts chip: hidden at 0, the sum otherwise, and its press goes to the drafts.
    EXPECT_FALSE(shown(content, "varnelDraftsChip"));
    ASSERT_TRUE(screen.drafts);
    screen.drafts(12);
    ASSERT_TRUE(spinUntil([&] { return shown(content, "varnelDraftsChip"); }));
    QQuickItem* actions = findItem(content, QStringLiteral("varnelHeaderActions"));
    ASSERT_NE(actions, nullptr);
    QQuickItem* chip = findItem(content, QStringLiteral("varnelDraftsChip"));
    // The pill grows over 200 ms, until the chip is inside it.
    ASSERT_TRUE(spinUntil([&] {
        // The width matching its implicit width is not enough, as both can still hold their old
        // value before the chip is laid out. The chip's right edge must also lie within the pill,
        // so that the click below can hit it.
        return actions->width() == actions->implicitWidth()
               && chip->mapToScene(QPointF(chip->width(), 0)).x() <= actions->mapToScene(QPointF(actions->width(), 0)).x();
    }));
    EXPECT_EQ(findItem(content, QStringLiteral("varnelDraftsCount"))->property("text").toString(), QStringLiteral("12"));
    ::pellum::test::clickCentre(screen.window, chip);
    settle();
    QObject* router = findItem(content, QStringLiteral("chat"))->property("router").value<QObject*>();
    ASSERT_NE(router, nullptr);
    // The single ";" at the end shows that the router was called once.
    EXPECT_EQ(router->property("went").toString(), QStringLiteral("/home/autopilot?tab=drafts&entry=ask_ai;"));
    EXPECT_EQ(screen.surfaces.size(), 3) << "the chip's press counts too";

    // The window goes first, because its items still use the host; destroying the host then ends
    // the subscription, which clears drafts.
    screen.root.reset();
    screen.host.reset();
    EXPECT_FALSE(screen.drafts) << "the host stops following the drafts when it goes";
}

// One screen serves all the cases, so each case has to end with the pane closed. The state object
// is driven directly, and the checks are on what the chat shows for it.
TEST(VarnelChat, APaneStandsBesideOverOrUnderTheChatAndClosesOrGoesBackThere)
{
    ChatScreen screen(0);
    ASSERT_TRUE(screen.content);
    QQuickItem* content = screen.content;
    ASSERT_TRUE(spinUntil([&] { return shown(content, "varnelWelcome"); }));
    QQuickItem* chat = findItem(content, QStringLiteral("chat"));
    ASSERT_NE(chat, nullptr);
    auto* details = qobject_cast<VarnelDetailState*>(chat->property("details").value<QObject*>());
    ASSERT_NE(details, nullptr);
    const dorvik::RecordSearch search = ordersSearch("s1", 3);

    struct Case
    {
        const char* mode;
        bool narrow;
        const char* shownIn;
        // Beside the pane the chat keeps half of the 1200; where the pane lies over or under it,
        // the chat keeps its full width.
        double chatWidth;
    };
    const Case cases[] = {
        {"fullscreen", false, "varnelDetailBeside", 600},
        {"fullscreen", true, "varnelDetailSheet", 1200},
        {"sidebar", false, "varnelDetailOver", 1200},
        {"sheet", true, "varnelDetailOver", 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << (c.narrow ? " narrow" : " wide"));
        chat->setProperty("mode", QString::fromLatin1(c.mode));
        // The window stays 1200 wide throughout; the narrow form comes from this property, not
        // from a resize.
        chat->setProperty("narrowShell", c.narrow);
        details->openMatches(search, std::nullopt);
        ASSERT_TRUE(spinUntil([&] { return shown(content, "recordSearchMatchesPage"); }));
        // All three places are checked, so a pane that appears in two of them at once is caught.
        // Turning one side into a std::string compares the characters, not the pointers.
        for (const char* place : {"varnelDetailBeside", "varnelDetailSheet", "varnelDetailOver"})
            EXPECT_EQ(shown(content, place), place == std::string(c.shownIn)) << place;
        EXPECT_EQ(chat->property("chatWidth").toDouble(), c.chatWidth);
        // A pane's leading control is a back arrow over the chat, a cross beside it; it closes.
        const auto closesFrom = [&](const char* leadingName, const char* view) {
            QQuickItem* leading = ::pellum::test::findVisibleItem(content, QString::fromLatin1(leadingName));
            // The comma expression records the failure and makes the lambda return false, so the
            // ASSERT around the call stops the test.
            if (!leading)
                return ADD_FAILURE() << "no " << leadingName, false;
            EXPECT_EQ(leading->property("icon").toString(), details->overChat() ? "arrow_back" : "close") << view;
            ::pellum::test::clickCentre(screen.window, leading);
            // Closing has to reach both sides: the view disappears, and the state has no kind
            // left. A view that is merely hidden would leave the kind set.
            return spinUntil([&] { return !shown(content, view); }) && details->kind().isEmpty();
        };
        // The header names the search's count.
        ASSERT_TRUE(closesFrom("recordMatchesLeading", "recordSearchMatchesPage"));
        EXPECT_EQ(chat->property("chatWidth").toDouble(), 1200) << "the chat has its width back";

        // The conversation's drafts view, and one draft in the autopilot's review of it: back
        // from the draft is the list, whose leading control closes the pane.
        details->showDraft(QStringLiteral("orders"), QStringLiteral("d1"), {QStringLiteral("d1"), QStringLiteral("d2")});
        // A draft opened directly has not passed through the list, yet back() has to lead there
        // and not close the pane.
        ASSERT_TRUE(spinUntil([&] { return shown(content, "varnelDraftPane"); }));
        EXPECT_FALSE(shown(content, "varnelDraftsView"));
        EXPECT_TRUE(shown(content, c.shownIn));
        details->back();
        ASSERT_TRUE(spinUntil([&] { return shown(content, "varnelDraftsView"); }));
        EXPECT_FALSE(shown(content, "varnelDraftPane"));
        ASSERT_TRUE(closesFrom("varnelDraftsLeading", "varnelDraftsView"));
    }

    // Over the chat the system back walks the panes before it leaves the screen.
    chat->setProperty("mode", QStringLiteral("sidebar"));
    // narrowShell is still true from the last case; the sidebar puts the pane over the chat all
    // the same. The list holds a single draft and is still a step of its own on the way back.
    details->showDraft(QStringLiteral("orders"), QStringLiteral("d1"), {QStringLiteral("d1")});
    ASSERT_TRUE(spinUntil([&] { return shown(content, "varnelDetailOver"); }));
    // Escape goes through the window as a key event, so this covers the chat's key handling as
    // well as the state's back().
    QTest::keyClick(screen.window, Qt::Key_Escape);
    EXPECT_EQ(details->kind(), "drafts") << "one step back: the drafts list";
    QTest::keyClick(screen.window, Qt::Key_Escape);
    EXPECT_EQ(details->kind(), "");
    EXPECT_TRUE(spinUntil([&] { return !shown(content, "varnelDetailOver"); }));

    // A new conversation closes the pane.
    details->showDrafts(QStringLiteral("orders"));
    ASSERT_EQ(details->kind(), "drafts");
    // Nothing here tells details to close; the chat has to pass the new conversation on to it,
    // which is why the result is waited for.
    screen.host->newChat();
    EXPECT_TRUE(spinUntil([&] { return details->kind().isEmpty(); }));
}

} // namespace varnel_chat_test
} // namespace pellum::assistant::test
