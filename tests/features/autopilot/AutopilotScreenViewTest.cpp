// The autopilot page as QML draws it over the fake host: the bodies (error, empty, pane),
// the status card's states and actions, the tab row's badge, the narrow shell, and the body
// made anew for a new tab or entry point but kept for a new collection.
#include "core/ui/BuddyItem.h"
#include "features/autopilot/state/AutopilotStatusCardState.h"
#include "tests/features/autopilot/AutopilotPageFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"
#include "tests/support/TabCycle.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlPropertyMap>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

namespace pellum::test {
namespace {

using extraction::ExtractionRunMake;
using extraction::ExtractionSchedulerState;

// The route's values are bindings on testRoute, so an insert into that map while the window is
// open acts like a new route. The alias lets the tests reach the screen from the root object.
const char* kScreenQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot
Window {
    width: testRoute.width
    height: 700
    visible: true
    property alias screen: screen
    AutopilotScreen {
        id: screen
        anchors.fill: parent
        host: testHost
        tab: testRoute.tab
        entry: testRoute.entry
        collection: testRoute.collection
        narrowShell: testRoute.narrow
    }
}
)";

//! The screen with the window's prompt host, which shows the questions of the test's prompts.
const char* kScreenWithPromptsQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot
Window {
    width: 900
    height: 700
    visible: true
    AutopilotScreen {
        anchors.fill: parent
        host: testHost
    }
    ReviewPromptHost {
        prompts: testPrompts
    }
}
)";

class AutopilotScreenViewTest : public AutopilotPageFixture
{
protected:
    void SetUp() override
    {
        // Each key gets a value before the QML loads, so the bindings find something to read and
        // follow later inserts.
        route.insert(QStringLiteral("tab"), QString());
        route.insert(QStringLiteral("entry"), QString());
        route.insert(QStringLiteral("collection"), QString());
        route.insert(QStringLiteral("narrow"), false);
        route.insert(QStringLiteral("width"), 900);
    }

    // Returns nothing because the ASSERT macros need a void function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop when it fails. It may be called again in one test: the new
    // window is made first, and then reset() destroys the one before it.
    void open(const char* qml = kScreenQml)
    {
        theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), &host());
        engine.rootContext()->setContextProperty(QStringLiteral("testRoute"), &route);
        // The pointer is read here, so a test that wants prompts must set it before calling
        // open().
        engine.rootContext()->setContextProperty(QStringLiteral("testPrompts"), prompts);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/autopilot-screen-test.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_NE(window, nullptr);
    }

    // Waits up to five seconds for a visible item of that name and gives null if none comes. To
    // prove that an item is absent the tests call findVisibleItem directly, which does not wait.
    QQuickItem* shown(const char* name)
    {
        QQuickItem* found = nullptr;
        spinUntil([&] { return (found = findVisibleItem(window->contentItem(), QString::fromLatin1(name))) != nullptr; },
                  std::chrono::seconds(5));
        return found;
    }
    //! Clicks \a item once the window is exposed and the item laid out where it is drawn.
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(laidOut(item));
        clickCentre(window, item);
    }
    // A missing item gives a text with its name, so a comparison fails with a readable message
    // instead of a null dereference.
    QString textOf(const char* name)
    {
        QQuickItem* item = shown(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    // Looked up on every call, as a new tab or entry replaces the state behind it.
    QObject* section() { return root->property("screen").value<QQuickItem*>()->property("section").value<QObject*>(); }

    ScopedTheme theme;
    // The engine and the route are declared before the root, so the window is destroyed while both
    // still exist.
    QQmlEngine engine;
    QQmlPropertyMap route;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
};

TEST_F(AutopilotScreenViewTest, TheBodyIsTheErrorViewTheEmptyStateOrThePane)
{
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(textOf("emptyTitle"), QStringLiteral("settings.ai_autopilot.get_started_title"));
    EXPECT_EQ(textOf("emptyBody"), QStringLiteral("settings.ai_autopilot.get_started_body"));
    QQuickItem* getStarted = shown("emptyAction");
    ASSERT_NE(getStarted, nullptr);
    EXPECT_EQ(getStarted->property("text").toString(), QStringLiteral("settings.ai_autopilot.get_started"));
    click(getStarted);
    QObject* dialog = nullptr;
    EXPECT_TRUE(spinUntil(
        [&] {
            // Assigned inside the wait so that the dialog found last is still at hand for the
            // checks after it.
            dialog = root->findChild<QObject*>(QStringLiteral("autopilotGetStartedDialog"));
            return dialog && dialog->property("visible").toBool();
        },
        std::chrono::seconds(5)))
        << "the get-started dialog opens";
    QObject* title = dialog ? dialog->findChild<QObject*>(QStringLiteral("getStartedTitle")) : nullptr;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("settings.ai_autopilot.set_up"));
    QMetaObject::invokeMethod(dialog, "close");

    // Until here the extraction load was open, which is why the first part of the test saw the
    // empty state. Failing it now turns the same window to the error view.
    initialized.completeError(BackendError("backend away"));
    EXPECT_NE(shown("autopilotError"), nullptr);

    agentOn({QStringLiteral("c1")});
    // The agent alone changes nothing on screen; this notice makes the page look again, and the
    // pane replaces the error.
    watcher();
    EXPECT_NE(shown("autopilotPane"), nullptr);
    EXPECT_EQ(textOf("settingsPaneTitle"), QStringLiteral("nav.autopilot"));
    EXPECT_EQ(textOf("statusLine"), QStringLiteral("settings.ai_autopilot.status_starting_now"));
    EXPECT_NE(shown("runNowPill"), nullptr);
    // The pane is already visible at this point, so looking once is enough to show that an idle
    // card has no bar.
    EXPECT_EQ(findVisibleItem(window->contentItem(), QStringLiteral("statusProgress")), nullptr);
}

TEST_F(AutopilotScreenViewTest, RunNowAsksInTheWindowAndRunsOnceConfirmed)
{
    // This local hides the fixture's shown() function, hence the "this->" in the calls below.
    autopilot::ReviewPrompts shown;
    prompts = &shown;
    agentOn({QStringLiteral("c1")});
    ASSERT_NO_FATAL_FAILURE(open(kScreenWithPromptsQml));
    QQuickItem* runNow = this->shown("runNowPill");
    ASSERT_NE(runNow, nullptr);
    click(runNow);
    // The question is drawn by the prompt host in the same window, so confirming takes a second
    // click and the run must not have started before it.
    QQuickItem* confirm = this->shown("confirmButton");
    ASSERT_NE(confirm, nullptr) << "the question is not shown";
    EXPECT_FALSE(calls.contains(QStringLiteral("run now")));
    click(confirm);
    EXPECT_TRUE(spinUntil([&] { return calls.contains(QStringLiteral("run now")); }, std::chrono::seconds(5)));
    EXPECT_EQ(runFrom, QStringList{QStringLiteral("run_now")});
    // The prompts are a local of this test. The window that shows them has to go first, and the
    // fixture's pointer is cleared so that it does not outlive them.
    root.reset();
    prompts = nullptr;
}

TEST_F(AutopilotScreenViewTest, AWorkspaceWithoutCollectionsIsOfferedANewOne)
{
    collections.clear();
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(textOf("emptyBody"), QStringLiteral("settings.ai_autopilot.no_collections_body"));
    QQuickItem* action = shown("emptyAction");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->property("text").toString(), QStringLiteral("collections.new_collection"));
    click(action);
    EXPECT_TRUE(spinUntil([&] { return calls.contains(QStringLiteral("create collection")); }, std::chrono::seconds(5)));
}

TEST_F(AutopilotScreenViewTest, ARunningCardShowsItsStepsTheStopButtonAndTheBarAndStopsWhenConfirmed)
{
    agentOn({QStringLiteral("c1")});
    run(QStringLiteral("run-1"), [](ExtractionRunMake& make) {
        make.chunksDone = 3;
        make.chunksFailed = 1;
        make.chunksPlanned = 10;
        make.draftsCreated = 2;
        make.draftsUpdated = 1;
    });
    // The run and the status are in place before the window opens, so the first drawing shows them
    // and no notice is needed.
    status = {ExtractionSchedulerState::running, QStringLiteral("run-1")};
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(textOf("statusLine"), QStringLiteral("settings.ai_autopilot.status_running"));
    EXPECT_EQ(textOf("statusSubtitle"),
              QStringLiteral("collections.autopilot.steps{4,10} · collections.autopilot.records_so_far#3"));
    QQuickItem* bar = shown("statusProgress");
    ASSERT_NE(bar, nullptr);
    EXPECT_DOUBLE_EQ(bar->property("progress").toDouble(), 0.4);
    EXPECT_EQ(findVisibleItem(window->contentItem(), QStringLiteral("runNowPill")), nullptr);
    QQuickItem* stop = shown("stopButton");
    ASSERT_NE(stop, nullptr);
    click(stop);
    EXPECT_TRUE(spinUntil([&] { return schedulerStops.size() == 1; }, std::chrono::seconds(5)));
    // No prompts are set, so the fixture answers yes by itself and the click leads straight to the
    // stop.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].destructive);
    // Checked before the idle notice below, since the button is replaced once the run is over.
    EXPECT_FALSE(stop->isEnabled()) << "disabled until the autopilot is idle";
    // Both the scheduler's status and the list of runs are emptied before the notice, so neither
    // can still show a run.
    status = {};
    runs.clear();
    watcher();
    EXPECT_TRUE(spinUntil([&] { return findVisibleItem(window->contentItem(), QStringLiteral("runNowPill")) != nullptr; },
                          std::chrono::seconds(5)));
}

// On a page narrower than the status line and its action side by side, the line gives way
// and the action stays whole inside the card.
TEST_F(AutopilotScreenViewTest, TheStatusLineGivesWayToTheActionOnANarrowPage)
{
    agentOn({QStringLiteral("c1")});
    const struct
    {
        const char* name;
        bool running;
        const char* action;
    } cases[] = {
        {"running", true, "stopButton"},
        {"idle", false, "runNowPill"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture, so the run and status of the case before are cleared
        // first.
        runs.clear();
        status = {};
        if (c.running) {
            run(QStringLiteral("run-1"), [](ExtractionRunMake& make) { make.chunksPlanned = 1; });
            status = {ExtractionSchedulerState::running, QStringLiteral("run-1")};
        }
        // The card's content 400 wide: room for the action (the test's labels are their
        // keys) and part of the line.
        route.insert(QStringLiteral("width"), 480);
        ASSERT_NO_FATAL_FAILURE(open());
        QQuickItem* card = shown("autopilotStatusCard");
        QQuickItem* line = shown("statusLine");
        QQuickItem* action = shown(c.action);
        ASSERT_NE(card, nullptr);
        ASSERT_NE(line, nullptr);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(laidOut(action));
        // The card, the action and the line sit at different depths of the item tree. Mapping all
        // three to the scene makes their edges comparable.
        const QRectF inCard = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        const QRectF at = action->mapRectToScene(QRectF(0, 0, action->width(), action->height()));
        const QRectF text = line->mapRectToScene(QRectF(0, 0, line->width(), line->height()));
        // 16 is the card's padding on the right; the 0.5 allows for rounding in the layout.
        EXPECT_LE(at.right(), inCard.right() - 16 + 0.5) << "the action ends inside the card's padding";
        EXPECT_LE(text.right(), at.left() + 0.5) << "the line stops before the action";
        // A line narrower than its implicit width proves that the space was short. Without this
        // check the two above could pass on a page with room for everything.
        EXPECT_LT(line->width(), line->implicitWidth()) << "the line is cut, not the action";
    }
}

// Tab goes round each tab of the autopilot page as it reads: the header's controls, the
// tab chips along their row, then the tab's body down the page.
TEST_F(AutopilotScreenViewTest, TabFollowsTheReadingOrderOfEachTab)
{
    agentOn({QStringLiteral("c1")});
    for (const char* tab : {"drafts", "collections", "history"}) {
        SCOPED_TRACE(tab);
        // Set before open(), so each pass starts a new window directly on its tab.
        route.insert(QStringLiteral("tab"), QString::fromLatin1(tab));
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_NE(shown("autopilotPane"), nullptr);
        // Key focus moves only in an active window, so the cycle is not walked before the window
        // has become active.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        settle();
        const QList<QQuickItem*> cycle = tabCycle(window);
        const std::string order = objectNames(cycle).join(u' ').toStdString();
        EXPECT_GE(cycle.size(), 5) << order;
        // The one step against the reading order is the wrap from the last control back to the
        // first. A second one would mean that the focus jumps back within the page.
        EXPECT_EQ(stepsAgainstReadingOrder(cycle), 1) << order;
        // The order of the whole cycle says nothing about which controls are in it, so the chips
        // are picked out and compared by name.
        QStringList chips;
        for (QQuickItem* control : cycle)
            if (control->objectName().startsWith(QLatin1String("tabChip_")))
                chips << control->objectName();
        EXPECT_EQ(chips, QStringList({"tabChip_drafts", "tabChip_collections", "tabChip_history"})) << order;
    }
    // A chip in focus is chosen by the keyboard as by a tap.
    QQuickItem* drafts = shown("tabChip_drafts");
    ASSERT_NE(drafts, nullptr);
    // The loop ended on the history tab, so choosing drafts is a real change of tab and not a key
    // press without effect.
    drafts->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    auto* state = section()->property("state").value<QObject*>();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(spinUntil([&] { return state->property("tab").toString() == QStringLiteral("drafts"); },
                          std::chrono::seconds(5)));
}

TEST_F(AutopilotScreenViewTest, TheNarrowShellShowsTheHeaderAndIconButtons)
{
    agentOn({QStringLiteral("c1")});
    // The narrow layout is asked for by this flag; the width only gives the window a matching
    // size.
    route.insert(QStringLiteral("narrow"), true);
    route.insert(QStringLiteral("width"), 400);
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_NE(shown("autopilotNarrowHeader"), nullptr);
    EXPECT_NE(shown("runNowIcon"), nullptr);
    // These two checks look once, after the narrow header and its icon have been seen, so an empty
    // window cannot pass for a missing pill.
    EXPECT_EQ(findVisibleItem(window->contentItem(), QStringLiteral("runNowPill")), nullptr);
    EXPECT_EQ(findVisibleItem(window->contentItem(), QStringLiteral("settingsPaneTitle")), nullptr)
        << "the header shows the title";
}

TEST_F(AutopilotScreenViewTest, TheDraftsChipCarriesTheBadgeAndATapChoosesATab)
{
    agentOn({QStringLiteral("c1")});
    // 120 is above the cap and 7 below it. The change is announced while the window is open, so
    // the last check shows that the badge is not fixed at its first value.
    unreviewed = {{QStringLiteral("c1"), 120}};
    ASSERT_NO_FATAL_FAILURE(open());
    QQuickItem* badge = shown("draftsBadge");
    ASSERT_NE(badge, nullptr);
    unreviewed = {{QStringLiteral("c1"), 7}};
    unreviewedChanged();
    QQuickItem* history = shown("tabChip_history");
    ASSERT_NE(history, nullptr);
    // Drops the view reported when the page opened, so only the tap's report is left to compare.
    views.clear();
    click(history);
    auto* state = section()->property("state").value<QObject*>();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(spinUntil([&] { return state->property("tab").toString() == QStringLiteral("history"); },
                          std::chrono::seconds(5)));
    EXPECT_EQ(views, QStringList{QStringLiteral("tab history")});
    EXPECT_EQ(state->property("draftsBadge").toString(), QStringLiteral("7"));
}

TEST_F(AutopilotScreenViewTest, ANewTabOrEntryMakesTheBodyAnewAndANewCollectionKeepsIt)
{
    agentOn({QStringLiteral("c1")});
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NE(shown("autopilotPane"), nullptr);
    // A QPointer turns null when its object is deleted, which is how the test can later tell that
    // the old state is gone.
    QPointer<QObject> first = section()->property("state").value<QObject*>();
    ASSERT_TRUE(first);
    route.insert(QStringLiteral("collection"), QStringLiteral("c1"));
    settle();
    // The same pointer with a new collection: the state was updated in place, not replaced.
    EXPECT_EQ(section()->property("state").value<QObject*>(), first.data());
    EXPECT_EQ(first->property("collection").toString(), QStringLiteral("c1"));

    views.clear();
    route.insert(QStringLiteral("tab"), QStringLiteral("history"));
    // The section may be missing for a moment while it is remade, hence the first condition. If
    // the old state is already deleted, first.data() is null and the wait goes on until a new
    // state is there.
    EXPECT_TRUE(spinUntil([&] { return section() && section()->property("state").value<QObject*>() != first.data(); },
                          std::chrono::seconds(5)));
    // Objects released with deleteLater() are deleted when such an event is delivered. Sending
    // these events by hand makes the deletion happen before the check instead of at some later
    // turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the old state went";
    QObject* second = section()->property("state").value<QObject*>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->property("tab").toString(), QStringLiteral("history"));
    EXPECT_EQ(views, QStringList{QStringLiteral("tab history")}) << "the new state reports its view";
}

} // namespace
} // namespace pellum::test

namespace pellum::test {
namespace {

// Two pills on the same host differ only in staysVisible, so one window shows both behaviours. The
// row's position and the bar's progress are bound to the route, which lets a test move or change
// them after loading.
const char* kStatusQml = R"(
import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Autopilot
ApplicationWindow {
    width: 800
    height: 600
    visible: true
    property alias hidden: hidden
    property alias staying: staying
    property alias details: details
    property alias pills: pills
    Row {
        id: pills
        x: testRoute.pillX
        AutopilotStatus { id: hidden; objectName: "hiddenPill"; host: testHost }
        AutopilotStatus { id: staying; objectName: "stayingPill"; host: testHost; staysVisible: true }
    }
    RunDetails {
        id: details
        y: 100
        width: 300
        title: "t"
        showProgress: true
        progress: testRoute.progress
    }
}
)";

class AutopilotStatusViewTest : public AutopilotPageFixture
{
protected:
    void open()
    {
        // 0.004 lies below the least share the details bar shows; the bar's own test relies on
        // this starting value.
        route.insert(QStringLiteral("progress"), 0.004);
        route.insert(QStringLiteral("pillX"), 0);
        theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), &host());
        engine.rootContext()->setContextProperty(QStringLiteral("testRoute"), &route);
        QQmlComponent component(&engine);
        component.setData(kStatusQml, QUrl(QStringLiteral("qrc:/autopilot-status-test.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_NE(window, nullptr);
    }
    // Reaches an item through the root's alias, so unlike a search for visible items it also finds
    // the pill that is hidden.
    QQuickItem* item(const char* name) { return root->property(name).value<QQuickItem*>(); }

    ScopedTheme theme;
    QQmlEngine engine;
    QQmlPropertyMap route;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
};

TEST_F(AutopilotStatusViewTest, AnIdlePillTakesNoRoomUnlessItStaysAndARunningOneOpensItsDetails)
{
    agentOn({QStringLiteral("c1")});
    ASSERT_NO_FATAL_FAILURE(open());
    // Being invisible is not the whole rule: the idle pill's implicit width is 0 as well, so a
    // layout that asks for its size gives it no room.
    EXPECT_EQ(item("hidden")->implicitWidth(), 0);
    EXPECT_FALSE(item("hidden")->isVisible());
    EXPECT_GT(item("staying")->implicitWidth(), 0);
    EXPECT_FALSE(item("staying")->property("running").toBool());

    // A run of another device is enough to make the activity run, though the scheduler's status
    // here is left untouched.
    run(QStringLiteral("run-2"), [](extraction::ExtractionRunMake& make) { make.device = QStringLiteral("DEV2"); });
    watcher();
    EXPECT_TRUE(activity().isRunning());
    EXPECT_TRUE(spinUntil([&] { return item("hidden")->property("running").toBool(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(spinUntil([&] { return item("hidden")->isVisible(); }, std::chrono::seconds(5)));
    // Opens the details through the pill's method rather than a click, so the test does not depend
    // on where the pill is drawn.
    QMetaObject::invokeMethod(item("hidden"), "openDetails");
    EXPECT_TRUE(spinUntil([&] { return item("hidden")->property("detailsOpen").toBool(); }, std::chrono::seconds(5)));
    EXPECT_EQ(views.last(), QStringLiteral("details list_header running"));
}

// Under a pill at 760 a popup 300 wide would reach to 1060 in a window of 800. It is held 8 from
// the right edge instead: 800 - 300 - 8 = 492. Its top is 6 below the pill.
TEST_F(AutopilotStatusViewTest, TheDetailsOpenBelowWhereThePillIsNowWithin8OfTheEdge)
{
    agentOn({QStringLiteral("c1")});
    ASSERT_NO_FATAL_FAILURE(open());
    QQuickItem* staying = item("staying");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The pill must be laid out at its first place before it is moved. Only then would a popup
    // that uses a remembered position be caught.
    ASSERT_TRUE(laidOut(staying));
    // The pill moves after it was laid out, as a header's does while its screen settles.
    route.insert(QStringLiteral("pillX"), 760);
    ASSERT_TRUE(spinUntil([&] { return staying->mapToScene(QPointF(0, 0)).x() >= 760; }, std::chrono::seconds(5)));
    QMetaObject::invokeMethod(staying, "openDetails");
    ASSERT_TRUE(spinUntil([&] { return staying->property("detailsOpen").toBool(); }, std::chrono::seconds(5)));
    const QList<QObject*> popups = staying->findChildren<QObject*>(QStringLiteral("autopilotDetailsPopup"));
    ASSERT_EQ(popups.size(), 1);
    QQuickItem* pill = findItem(staying, QStringLiteral("autopilotPill"));
    ASSERT_NE(pill, nullptr);
    const QRectF at = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
    EXPECT_DOUBLE_EQ(popups[0]->property("x").toDouble(), 800 - 300 - 8);
    EXPECT_DOUBLE_EQ(popups[0]->property("y").toDouble(), at.bottom() + 6);
    // The popup is still open, and its place has to follow the new width: 700 - 300 - 8 = 392.
    window->setWidth(700);
    EXPECT_TRUE(spinUntil([&] { return popups[0]->property("x").toDouble() == 700 - 300 - 8; }, std::chrono::seconds(5)))
        << "still at " << popups[0]->property("x").toDouble();
}

TEST_F(AutopilotStatusViewTest, ARunningPillIsFilled)
{
    agentOn({QStringLiteral("c1")});
    ASSERT_NO_FATAL_FAILURE(open());
    run(QStringLiteral("run-2"), [](extraction::ExtractionRunMake& make) { make.device = QStringLiteral("DEV2"); });
    watcher();
    QQuickItem* staying = item("staying");
    ASSERT_TRUE(spinUntil([&] { return staying->property("running").toBool(); }, std::chrono::seconds(5)));
    QQuickItem* pill = findItem(staying, QStringLiteral("autopilotPill"));
    ASSERT_NE(pill, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(laidOut(pill));
    // A point 3 in from the left edge and halfway down, close to the border, so that the colour
    // read there is the pill's fill and not its content.
    const QPointF edge = pill->mapToScene(QPointF(3, pill->height() / 2));
    QColor seen;
    const QColor background = window->color();
    // The window is grabbed again on each try, because the fill may not be drawn yet at the first.
    // The pixel has to differ from the background, be opaque and be clearly coloured, so a grey
    // pill would not pass.
    EXPECT_TRUE(spinUntil([&] {
        seen = window->grabWindow().pixelColor(edge.toPoint());
        return seen != background && seen.alpha() == 255 && seen.saturation() > 60;
    }, std::chrono::seconds(5))) << "the pill's edge is " << seen.name().toStdString();
}

// A running pill's mascot and its minute clock, and the details bar's sweep, run only while
// they are on screen: hidden or with the window minimised, nothing of them moves.
TEST_F(AutopilotStatusViewTest, OffScreenTheRunningPillAndTheDetailsBarStandStill)
{
    agentOn({QStringLiteral("c1")});
    ASSERT_NO_FATAL_FAILURE(open());
    // A progress of -1 makes the details bar sweep instead of filling, which gives the window a
    // second thing that moves by itself.
    route.insert(QStringLiteral("progress"), -1.0);
    run(QStringLiteral("run-2"), [](extraction::ExtractionRunMake& make) { make.device = QStringLiteral("DEV2"); });
    watcher();
    QQuickItem* staying = item("staying");
    ASSERT_TRUE(spinUntil([&] { return staying->property("running").toBool(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QList<ui::BuddyItem*> mascots = findItem(staying, QStringLiteral("autopilotPill"))->findChildren<ui::BuddyItem*>();
    ASSERT_EQ(mascots.size(), 1);
    const ui::BuddySimulation& mascot = mascots.front()->simulation();
    QObject* clock = staying->findChild<QObject*>(QStringLiteral("autopilotPillClock"));
    ASSERT_NE(clock, nullptr);
    // Compares the mascot's own clock before and after 120 ms of drawing. An exact comparison is
    // right here, as the clock keeps its value unless the simulation takes a step.
    const auto moves = [&] {
        const double before = mascot.pose().clock;
        framesDrawnIn(window, std::chrono::milliseconds(120));
        return mascot.pose().clock != before;
    };
    EXPECT_TRUE(spinUntil(moves, std::chrono::seconds(2))) << "the running mascot moves";
    EXPECT_TRUE(clock->property("running").toBool());
    // Shows that the window does draw while the pill runs, so its coming to rest below means
    // something.
    EXPECT_GT(framesDrawnIn(window, std::chrono::milliseconds(300)), 0);

    // Both are hidden, since either one alone would keep the window drawing and it would not
    // settle.
    item("pills")->setVisible(false);
    item("details")->setVisible(false);
    EXPECT_TRUE(settles(window)) << "nothing hidden draws";
    EXPECT_FALSE(moves());
    EXPECT_FALSE(clock->property("running").toBool());

    item("pills")->setVisible(true);
    item("details")->setVisible(true);
    EXPECT_TRUE(spinUntil(moves, std::chrono::seconds(2))) << "shown again, it moves again";
    // The items stay visible in a minimised window, so here it is the window's state that has to
    // stop the mascot and its clock.
    window->showMinimized();
    ASSERT_TRUE(spinUntil([&] { return window->visibility() == QWindow::Minimized; }, std::chrono::seconds(2)));
    EXPECT_FALSE(moves()) << "the mascot of a minimised window stands still";
    EXPECT_FALSE(clock->property("running").toBool());
    window->showNormal();
    // Waited for rather than read once, as the window needs time to be shown and to draw again.
    EXPECT_TRUE(spinUntil(moves, std::chrono::seconds(2))) << "back on screen, it moves again";
    EXPECT_TRUE(clock->property("running").toBool());
}

TEST_F(AutopilotStatusViewTest, TheDetailsBarShowsAtLeastThreePercent)
{
    ASSERT_NO_FATAL_FAILURE(open());
    QQuickItem* fill = findItem(item("details"), QStringLiteral("runDetailsBarFill"));
    ASSERT_NE(fill, nullptr);
    // The fill has no width until the bar is laid out.
    EXPECT_TRUE(spinUntil([&] { return fill->width() > 0; }, std::chrono::seconds(5)));
    // The route's progress of 0.004 would be 1.2 of 300, too thin to see; 3 percent gives 9.
    EXPECT_NEAR(fill->width(), 300 * 0.03, 0.5);
    route.insert(QStringLiteral("progress"), -1.0);
    EXPECT_TRUE(spinUntil([&] { return !fill->isVisible(); }, std::chrono::seconds(5))) << "none: the bar moves instead";
}

} // namespace
} // namespace pellum::test

namespace pellum::test {
namespace {

// The handlers note what they were asked in a list. It is replaced with concat() because adding to
// the array in place sends no change signal. The chooser's handler is bound to handled, so setting
// that to false takes the handler away while the window is open.
const char* kSetupControlsQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot
Window {
    id: window
    width: 600
    height: 300
    visible: true
    property var asked: []
    property bool handled: true
    property alias plainSwitch: plainSwitch
    property alias liveSwitch: liveSwitch
    property alias chooser: chooser
    Column {
        spacing: 12
        SettingsSwitch { id: plainSwitch; objectName: "plainSwitch"; value: true }
        SettingsSwitch {
            id: liveSwitch
            objectName: "liveSwitch"
            value: false
            changeHandler: function (v) { window.asked = window.asked.concat(["switch " + v]) }
        }
        AutopilotApprovalChooser {
            id: chooser
            width: 560
            host: testHost
            automatic: false
            chooseHandler: window.handled ? function (v) { window.asked = window.asked.concat(["approval " + v]) } : null
        }
    }
}
)";

class SetupControlsViewTest : public AutopilotPageFixture
{
protected:
    void open()
    {
        theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), &host());
        QQmlComponent component(&engine);
        component.setData(kSetupControlsQml, QUrl(QStringLiteral("qrc:/autopilot-setup-controls-test.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        // The window is exposed before open() returns, so the taps of the tests go to a window
        // that can take them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    QStringList asked() const { return root->property("asked").toStringList(); }
    QQuickItem* named(const char* name) { return findItem(window->contentItem(), QString::fromLatin1(name)); }
    // A void helper with ASSERT checks, so callers wrap it in ASSERT_NO_FATAL_FAILURE. It waits
    // for a width, since the centre of an item not yet laid out would be the wrong place to click.
    void tap(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(spinUntil([&] { return item->width() > 0; }, std::chrono::seconds(5)));
        clickCentre(window, item);
    }

    ScopedTheme theme;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
};

TEST_F(SetupControlsViewTest, ASwitchAsksItsOwnerAndShowsOnlyTheValueItIsGiven)
{
    ASSERT_NO_FATAL_FAILURE(open());
    auto* plain = root->property("plainSwitch").value<QQuickItem*>();
    // The plain switch has a value but no changeHandler, and that alone disables its control.
    EXPECT_FALSE(findItem(plain, QStringLiteral("settingsSwitchControl"))->isEnabled()) << "no action: disabled";
    auto* live = root->property("liveSwitch").value<QQuickItem*>();
    QQuickItem* control = findItem(live, QStringLiteral("settingsSwitchControl"));
    ASSERT_NO_FATAL_FAILURE(tap(control));
    EXPECT_TRUE(spinUntil([&] { return asked() == QStringList{QStringLiteral("switch true")}; }, std::chrono::seconds(5)));
    // The tap only asks: the handler here notes the request without changing value, so the control
    // must still show the old one. It turns on below, when the owner sets value itself.
    EXPECT_FALSE(control->property("checked").toBool()) << "the owner has not taken the change";
    live->setProperty("value", true);
    EXPECT_TRUE(control->property("checked").toBool());
}

TEST_F(SetupControlsViewTest, EachApprovalChipGivesItsChoiceEvenWhenAlreadyChosenAndNoneWithoutAHandler)
{
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(named("approvalNote")->property("text").toString(), QStringLiteral("collections.autopilot.approval_review_body"));
    // Review is already the choice, as automatic is false, and the tap is still passed on. The two
    // taps so give "approval false" and then "approval true".
    ASSERT_NO_FATAL_FAILURE(tap(named("approvalReview")));
    ASSERT_NO_FATAL_FAILURE(tap(named("approvalAutomatic")));
    EXPECT_TRUE(spinUntil([&] { return asked().size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(asked(), (QStringList{QStringLiteral("approval false"), QStringLiteral("approval true")}));
    // The taps did not change the chooser, because its owner holds the choice; setting automatic
    // is what moves the note and the selected chip.
    root->property("chooser").value<QQuickItem*>()->setProperty("automatic", true);
    EXPECT_EQ(named("approvalNote")->property("text").toString(),
              QStringLiteral("collections.autopilot.approval_automatic_body"));
    EXPECT_TRUE(named("approvalAutomatic")->property("selected").toBool());

    // Turns the bound handler to null, which disables the chips at once.
    root->setProperty("handled", false);
    EXPECT_FALSE(named("approvalReview")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(tap(named("approvalReview")));
    // Gives a tap that got through by mistake the time to arrive before the count is read.
    settle();
    EXPECT_EQ(asked().size(), 2) << "disabled chips give nothing";
}

} // namespace
} // namespace pellum::test

namespace pellum::test {
namespace {

// The first chip has seven rooms and an action, the second neither, so one window covers the limit
// on avatars, the empty chip and the chip that takes no taps.
const char* kPickedChipQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot
Window {
    id: window
    width: 600
    height: 200
    visible: true
    property int taps: 0
    property alias many: many
    property alias none: none
    Column {
        spacing: 8
        AutopilotPickedChip {
            id: many
            label: "7 chats"
            rooms: [1, 2, 3, 4, 5, 6, 7].map(function (i) { return { id: "!r" + i + ":x", name: "Room " + i, avatarUrl: "" } })
            action: function () { window.taps += 1 }
        }
        AutopilotPickedChip { id: none; label: "No chats" }
    }
}
)";

class PickedChipViewTest : public AutopilotPageFixture
{
protected:
    void open()
    {
        // No host is put into the context here: the chip draws from its own properties alone.
        theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kPickedChipQml, QUrl(QStringLiteral("qrc:/autopilot-picked-chip-test.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    ScopedTheme theme;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
};

// Walks the tree of child items and counts the item itself too. Hidden items count as well, so the
// result tells how many avatars were made, not how many can be seen.
int countNamed(QQuickItem* item, const QString& name)
{
    int n = item->objectName() == name ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        n += countNamed(child, name);
    return n;
}

TEST_F(PickedChipViewTest, AChipShowsAtMostThreeAvatarsAndOnlyAChipWithAnActionTakesTaps)
{
    ASSERT_NO_FATAL_FAILURE(open());
    auto* many = root->property("many").value<QQuickItem*>();
    auto* none = root->property("none").value<QQuickItem*>();
    EXPECT_EQ(countNamed(many, QStringLiteral("pickedAvatar")), 3);
    // The avatars overlap: each of the first two takes a step of 12 and the last its full 20, so
    // three make 44.
    EXPECT_DOUBLE_EQ(findItem(many, QStringLiteral("pickedAvatars"))->implicitWidth(), 2 * 12 + 20);
    EXPECT_EQ(countNamed(none, QStringLiteral("pickedAvatar")), 0);
    EXPECT_DOUBLE_EQ(findItem(none, QStringLiteral("pickedAvatars"))->implicitWidth(), 6) << "a gap in their place";
    ASSERT_TRUE(spinUntil([&] { return many->width() > 0 && none->width() > 0; }, std::chrono::seconds(5)));
    clickCentre(window, many);
    // Sent after the tap on the first chip, so once that one has been counted this one has been
    // offered as well.
    clickCentre(window, none);
    EXPECT_TRUE(spinUntil([&] { return root->property("taps").toInt() == 1; }, std::chrono::seconds(5)));
    // The wait above ends as soon as taps reaches 1. Settling first gives a second tap the chance
    // to show up, so the check below would catch it.
    settle();
    EXPECT_EQ(root->property("taps").toInt(), 1) << "the chip without an action is inert";
}

} // namespace
} // namespace pellum::test
