// The autopilot's set-up: one collection's staged watch and confirm's save, the chats it
// loads first when the page had none, getting started, the settings saved at once, their
// failures shown whether or not a dialog is open, and the three dialogs as QML draws them.
#include "features/autopilot/state/AutopilotEditState.h"
#include "features/autopilot/state/AutopilotGetStartedState.h"
#include "features/autopilot/state/AutopilotSetupState.h"
#include "features/autopilot/state/AutopilotWatchPanelModel.h"
#include "tests/features/autopilot/AutopilotPageFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace pellum::test {
namespace {

using autopilot::AutopilotGetStartedState;
using autopilot::AutopilotSetupState;
using extraction::ExtractionAgent;
using extraction::ExtractionWatchRule;

// Drives the set-up states against a host whose ports are recorders. What the host asks for lands
// in the lists below, while the answers come from completers the test finishes by hand. Between
// the asking and the finishing a test can look at the busy state, close a dialog, or choose
// success or failure.
class AutopilotSetupStateTest : public AutopilotPageFixture
{
protected:
    // Builds the host on the first call and returns that same one afterwards, so the page state
    // and the dialog states of a test share it. The tests put their agent and collections in place
    // before the first call.
    autopilot::AutopilotHost& setupHost()
    {
        if (!m_setupHost) {
            autopilot::AutopilotPagePorts p = pagePorts();
            // Logs the request and hands out the future of the matching completer. The load stays
            // pending until the test completes groupRooms or directRooms, and a completer replaced
            // in mid-test serves the next request.
            p.visibleRooms = [this](bool direct) {
                calls << (direct ? QStringLiteral("rooms direct") : QStringLiteral("rooms groups"));
                return (direct ? directRooms : groupRooms).future();
            };
            // The agent is recorded before the future is returned, so saved.size() tells that a
            // save was asked for, not that it succeeded. Saves share the one completer, and
            // completing it answers each of them that is still waiting.
            p.saveAgent = [this](ExtractionAgent next) {
                saved.push_back(next);
                return saving.future();
            };
            // The chat picker lists the page's chats, each named by its id.
            p.chatRoomIds = [] {
                return Future<std::vector<QString>>::ready({QStringLiteral("!g1:x"), QStringLiteral("!d1:x"), QStringLiteral("!g2:x")});
            };
            p.fetchRooms = [](QSet<QString> wanted) {
                std::map<QString, autopilot::PickedRoom> out;
                for (const QString& id : wanted)
                    out.emplace(id, autopilot::PickedRoom{id, id, {}, {}});
                return Future<std::map<QString, autopilot::PickedRoom>>::ready(out);
            };
            // The clock handed over reads the fixture's now each time it is called, rather than
            // keeping the time at which the agent was made.
            p.newAgent = [this] { return ExtractionAgent(QStringLiteral("org-1"), QStringLiteral("me"), {}, [this] { return now; }); };
            p.showError = [this](QString text) { errors << text; };
            p.switchedOn = [this](QString uid, QString entry) { enabled << uid + QLatin1Char(' ') + entry; };
            p.settingChanged = [this](extraction::AutopilotSettingUpdate update) { updates.push_back(update); };
            // Flattens an event to "name flow step". An absent property becomes empty text but its
            // space stays, which is why a start without a step is expected as "flow_started
            // autopilot_setup " with a trailing space.
            p.flowEvent = [this](analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) {
                flow << analytics::wireName(event) + QLatin1Char(' ') + properties.value("flow").text().value_or(QString())
                            + QLatin1Char(' ') + properties.value("step").text().value_or(QString());
            };
            m_setupHost = std::make_unique<autopilot::AutopilotHost>(activity(), std::move(p));
        }
        return *m_setupHost;
    }

    // Sets the properties by name and only then calls componentComplete, the order in which QML
    // brings up an element, so the state starts with its inputs in place. A null pageState stands
    // for a dialog opened without a page. The default c2 is a collection that agentOn({"c1"})
    // leaves unwatched.
    std::unique_ptr<AutopilotSetupState> setup(autopilot::AutopilotPageState* pageState, const QString& uid = QStringLiteral("c2"))
    {
        auto state = std::make_unique<AutopilotSetupState>();
        state->setProperty("host", QVariant::fromValue(&setupHost()));
        state->setProperty("page", QVariant::fromValue(pageState));
        state->setProperty("collection", uid);
        state->componentComplete();
        return state;
    }

    // Takes a page state through its QML start-up and then completes the chat lists, the
    // initialization and the collections' sync. Afterwards the page knows two group chats and one
    // direct chat. It uses up those completers, so a test that has already finished one must put a
    // fresh one in its place first.
    std::unique_ptr<autopilot::AutopilotPageState> loadedPage()
    {
        auto pageState = std::make_unique<autopilot::AutopilotPageState>();
        pageState->classBegin();
        pageState->setHost(&setupHost());
        pageState->componentComplete();
        groupRooms.complete(std::vector<QString>{QStringLiteral("!g1:x"), QStringLiteral("!g2:x")});
        directRooms.complete(std::vector<QString>{QStringLiteral("!d1:x")});
        initialized.complete();
        collectionsSynced.complete();
        settle();
        return pageState;
    }

    // Runs several passes because handling one event can post the next, as a chain of
    // continuations does. It doesn't wait for time to pass; what depends on animation or layout is
    // polled with spinUntil instead.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::vector<ExtractionAgent> saved;
    // Left pending until a test completes it, usually with saved[0], so that the caller gets back
    // the very agent it asked to save.
    Completer<ExtractionAgent> saving;
    QStringList errors;
    QStringList enabled;
    QStringList flow;
    std::vector<extraction::AutopilotSettingUpdate> updates;

private:
    // Declared last, so it is destroyed before the lists and the completer that its ports reach
    // through this. The states a test makes are locals, or members of the derived fixture, and are
    // gone before the host is.
    std::unique_ptr<autopilot::AutopilotHost> m_setupHost;
};

// Follows the good path from opening to closing. The agent watches only c1, so opening for c2 has
// to stage a new watch beside it, and the saved agent must read both.
TEST_F(AutopilotSetupStateTest, ANeverWatchedCollectionIsStagedOnAllChatsAndSavedOnConfirm)
{
    agentOn({QStringLiteral("c1")});
    auto pageState = loadedPage();
    auto state = setup(pageState.get());
    ASSERT_TRUE(state->staged().has_value());
    const extraction::ExtractionWatch* watch = state->staged()->watchFor(QStringLiteral("c2"));
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->rule(), ExtractionWatchRule::all);
    EXPECT_FALSE(watch->autoAccept());
    EXPECT_EQ(watch->catchUp(), 0);
    EXPECT_EQ(flow, (QStringList{"flow_started autopilot_setup ", "flow_step_viewed autopilot_setup configure"}));
    EXPECT_TRUE(saved.empty()) << "nothing saved before confirm";

    // The panel edits the state's staged agent: the choice is visible through staged() at once,
    // while the save port stays untouched.
    state->panel()->chooseApproval(true);
    EXPECT_TRUE(state->staged()->watchFor(QStringLiteral("c2"))->autoAccept()) << "edits stay staged";
    EXPECT_TRUE(saved.empty());

    // The spy is attached before confirm so that it counts from the start; a single closeRequested
    // is expected, and only once the save has completed.
    QSignalSpy closing(state.get(), &AutopilotSetupState::closeRequested);
    state->confirm();
    EXPECT_TRUE(state->busy());
    EXPECT_FALSE(state->panel()->enabled()) << "the panel offers nothing while saving";
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].reads(QStringLiteral("c2")));
    EXPECT_TRUE(saved[0].reads(QStringLiteral("c1")));
    EXPECT_TRUE(saved[0].enabled());
    saving.complete(saved[0]);
    settle();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(enabled, QStringList{QStringLiteral("c2 setup_dialog")});
    // Destroying the state is what reports a cancelled flow, as the next test shows with a third
    // event. Here the flow has been completed, so the count has to stay at the two events from
    // opening.
    state.reset();
    EXPECT_EQ(flow.size(), 2) << "a completed flow is not cancelled";
    EXPECT_FALSE(calls.contains(QStringLiteral("run now"))) << "no run asked";
}

// With no agentOn call the staged agent comes from the newAgent port. Opening writes flow[0] and
// flow[1], and destroying the unconfirmed state adds flow[2], which names the step the user was
// on.
TEST_F(AutopilotSetupStateTest, ClosingWithoutConfirmSavesNothingAndCancelsTheFlow)
{
    auto pageState = loadedPage();
    auto state = setup(pageState.get());
    ASSERT_TRUE(state->staged().has_value()) << "a new agent of the workspace and the user";
    state.reset();
    EXPECT_TRUE(saved.empty());
    ASSERT_EQ(flow.size(), 3);
    EXPECT_EQ(flow[2], QStringLiteral("flow_cancelled autopilot_setup configure"));
}

// Without a page the state can't take the chats from anywhere at the start, so the staged watch
// has no seen rooms and confirm has to fetch them first. Saving earlier would store a watch that
// doesn't count the existing groups as seen.
TEST_F(AutopilotSetupStateTest, WithoutTheGroupChatsConfirmLoadsThemBeforeSavingOrFails)
{
    agentOn({QStringLiteral("c1")});
    autopilot::AutopilotPageState* noPage = nullptr;
    auto state = setup(noPage);
    EXPECT_TRUE(state->staged()->watchFor(QStringLiteral("c2"))->seenRooms().isEmpty());
    EXPECT_TRUE(state->panel()->busy()) << "no rule or chat choices without the group chats";
    // The approval doesn't depend on the chats, so it can be chosen while the panel is busy. It
    // must survive the rebuilding of the watch once the chats arrive.
    state->panel()->chooseApproval(true);
    state->confirm();
    EXPECT_TRUE(saved.empty()) << "not saved before the chats are loaded";
    groupRooms.complete(std::vector<QString>{QStringLiteral("!g1:x")});
    directRooms.complete(std::vector<QString>{QStringLiteral("!d1:x")});
    settle();
    ASSERT_EQ(saved.size(), 1u);
    const extraction::ExtractionWatch* watch = saved[0].watchFor(QStringLiteral("c2"));
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(watch->seenRooms().contains(QStringLiteral("!g1:x"))) << "the groups counted as seen";
    EXPECT_TRUE(watch->autoAccept()) << "the approval chosen is kept";
}

// Covers the two places where confirm can fail: loading the chats, with the dialog still open, and
// saving, with the dialog already gone. Both end in the same message.
TEST_F(AutopilotSetupStateTest, AFailureToLoadTheChatsOrToSaveShowsTheErrorEvenOnceClosed)
{
    agentOn({QStringLiteral("c1")});
    {
        autopilot::AutopilotPageState* noPage = nullptr;
        auto state = setup(noPage);
        state->confirm();
        // Only the group chats fail and the direct ones stay pending, so one failed list is enough
        // to end the confirm. The staged agent is kept, ready for another try.
        groupRooms.completeError(std::runtime_error("chats away"));
        settle();
        EXPECT_TRUE(saved.empty());
        EXPECT_EQ(errors, QStringList{QStringLiteral("settings.ai_autopilot.save_failed")});
        EXPECT_FALSE(state->busy()) << "another confirm may follow";
        ASSERT_TRUE(state->staged().has_value());
    }
    errors.clear();
    // The group completer already holds an error and can't be completed again. The host stays the
    // same, but its port asks the fixture's completers at each call and so picks up these new
    // ones.
    groupRooms = {};
    directRooms = {};
    auto pageState = loadedPage();
    auto state = setup(pageState.get());
    state->confirm();
    ASSERT_EQ(saved.size(), 1u);
    // The state is destroyed while its save is pending. The error still has to reach showError, so
    // reporting it can't depend on the state being alive.
    state.reset();
    saving.completeError(std::runtime_error("offline"));
    settle();
    EXPECT_EQ(errors, QStringList{QStringLiteral("settings.ai_autopilot.save_failed")}) << "shown after the dialog closed";
    EXPECT_TRUE(enabled.isEmpty());
}

// Like setup(), but for the get-started dialog: the properties come first, then componentComplete.
// It takes the host as an argument because it stands outside the fixture.
std::unique_ptr<AutopilotGetStartedState> getStarted(autopilot::AutopilotHost& host, autopilot::AutopilotPageState* pageState)
{
    auto state = std::make_unique<AutopilotGetStartedState>();
    state->setProperty("host", QVariant::fromValue(&host));
    state->setProperty("page", QVariant::fromValue(pageState));
    state->componentComplete();
    return state;
}

// Walks back and forth between the two steps to show that choices made in either end up in one
// staged agent, which is saved once, on run now.
TEST_F(AutopilotSetupStateTest, GettingStartedStagesEveryChoiceAndSavesOnlyOnRunNow)
{
    collections = {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")};
    auto pageState = loadedPage();
    auto state = getStarted(setupHost(), pageState.get());
    EXPECT_EQ(state->cadenceHours(), 12) << "a new agent's cadence";
    EXPECT_EQ(state->catchUp(), 50);
    EXPECT_FALSE(state->canRunNow());
    EXPECT_EQ(flow, (QStringList{"flow_started autopilot_get_started ", "flow_step_viewed autopilot_get_started settings"}));

    state->chooseCadence(6);
    state->next();
    // c3 is switched on before c1 on purpose: the later expectation of c1 before c3 then proves
    // that the collections' order counts, not the order of the taps.
    state->toggleCollection(QStringLiteral("c3"), true);
    state->toggleCollection(QStringLiteral("c1"), true);
    EXPECT_TRUE(state->canRunNow());
    EXPECT_EQ(state->staged()->watchFor(QStringLiteral("c1"))->catchUp(), 50) << "the dialog's count";
    state->back();
    // Changing the count goes through the watches already staged, so c1 and c3 move from 50 to 0
    // together.
    state->chooseCatchUp(0);
    EXPECT_EQ(state->staged()->watchFor(QStringLiteral("c3"))->catchUp(), 0) << "every active watch";
    state->next();
    // Switching c1 off and on again must give it the dialog's present count of 0, neither the
    // default of 50 nor a value remembered from the first time.
    state->toggleCollection(QStringLiteral("c1"), false);
    state->toggleCollection(QStringLiteral("c1"), true);
    EXPECT_EQ(state->staged()->watchFor(QStringLiteral("c1"))->catchUp(), 0);
    EXPECT_TRUE(saved.empty()) << "nothing saved before run now";

    QSignalSpy closing(state.get(), &AutopilotGetStartedState::closeRequested);
    state->runNow();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].cadence(), extraction::ExtractionCadence::every6Hours);
    EXPECT_TRUE(saved[0].enabled());
    EXPECT_FALSE(saved[0].watchFor(QStringLiteral("c3"))->seenRooms().isEmpty()) << "seen chats over the loaded chats";
    saving.complete(saved[0]);
    settle();
    EXPECT_EQ(enabled, (QStringList{"c1 get_started", "c3 get_started"})) << "in the collections' order";
    EXPECT_EQ(runFrom, QStringList{QStringLiteral("get_started")});
    EXPECT_EQ(closing.count(), 1);
    state.reset();
    EXPECT_FALSE(flow.last().startsWith(QStringLiteral("flow_cancelled")));
}

// Starts from a saved agent, so its cadence and its watch on c1 are already in place and run now
// is possible without touching a switch. After the failure the step, and with it the user's place
// in the dialog, must not change.
TEST_F(AutopilotSetupStateTest, GettingStartedKeepsItsChoicesAfterAFailedRunNowAndCancelsWhenClosed)
{
    agentOn({QStringLiteral("c1")});
    auto pageState = loadedPage();
    auto state = getStarted(setupHost(), pageState.get());
    EXPECT_EQ(state->cadenceHours(), 6) << "the saved agent's cadence";
    EXPECT_TRUE(state->isOn(QStringLiteral("c1")));
    state->next();
    state->runNow();
    ASSERT_EQ(saved.size(), 1u);
    saving.completeError(std::runtime_error("offline"));
    settle();
    EXPECT_EQ(errors, QStringList{QStringLiteral("settings.ai_autopilot.save_failed")});
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(state->step(), QStringLiteral("collections"));
    EXPECT_FALSE(calls.contains(QStringLiteral("run now")));
    // The failed run now didn't complete the flow, so closing still counts as a cancel, and it
    // names the collections step rather than the first one.
    state.reset();
    EXPECT_EQ(flow.last(), QStringLiteral("flow_cancelled autopilot_get_started collections"));
}

// The edit state is given a host but no page, so it depends on the host's own chat lists to know
// when past messages can be changed.
std::unique_ptr<autopilot::AutopilotEditState> editing(autopilot::AutopilotHost& host)
{
    auto state = std::make_unique<autopilot::AutopilotEditState>();
    state->setProperty("host", QVariant::fromValue(&host));
    state->componentComplete();
    return state;
}

TEST_F(AutopilotSetupStateTest, TheCadenceIsSavedAtOnceAndWakesOnlyAnEnabledAgent)
{
    auto state = editing(setupHost());
    EXPECT_EQ(state->cadenceHours(), 12) << "without an agent";
    EXPECT_FALSE(state->catchUpEnabled()) << "the chats are not loaded yet";
    // 12 is what the state already shows, so the choice is dropped before it reaches the save
    // port. Otherwise the single save expected after choosing 6 would be the second.
    state->chooseCadence(12);
    EXPECT_TRUE(saved.empty()) << "the same cadence saves nothing";
    state->chooseCadence(6);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].cadence(), extraction::ExtractionCadence::every6Hours);
    EXPECT_FALSE(saved[0].enabled());
    EXPECT_TRUE(state->busy());
    saving.complete(saved[0]);
    settle();
    EXPECT_FALSE(state->busy());
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].setting, QStringLiteral("cadence"));
    // The setting is reported in minutes while the state speaks in hours: 12 hours give 720 and 6
    // hours give 360. The update is reported only after the save has succeeded.
    EXPECT_EQ(updates[0].from, QVariant(720));
    EXPECT_EQ(updates[0].to, QVariant(360));
    EXPECT_FALSE(calls.contains(QStringLiteral("wake"))) << "a disabled agent wakes nothing";
}

// Three different counts show which watches matter. The active ones hold 50 and 100 and the
// inactive one 1000, so the state must show 100: the inactive 1000 would win if it were counted.
TEST_F(AutopilotSetupStateTest, PastMessagesMoveEveryActiveWatchOnceTheChatsAreLoaded)
{
    agentOn({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}, [](ExtractionAgent::Make& make) {
        make.collections[0] = make.collections[0].copyWith({.catchUp = 50});
        make.collections[1] = make.collections[1].copyWith({.catchUp = 100});
        make.collections[2] = make.collections[2].copyWith({.active = false, .catchUp = 1000});
    });
    auto state = editing(setupHost());
    EXPECT_EQ(state->catchUp(), 100) << "the largest of the active watches";
    EXPECT_FALSE(state->catchUpEnabled());
    groupRooms.complete(std::vector<QString>{QStringLiteral("!g1:x")});
    directRooms.complete(std::vector<QString>{QStringLiteral("!d1:x")});
    settle();
    ASSERT_TRUE(state->catchUpEnabled());
    // Both active watches go to 500 in a single save, whatever count each had before. The update
    // then gives 100, the value shown before, as where the setting came from.
    state->chooseCatchUp(500);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].watchFor(QStringLiteral("c1"))->catchUp(), 500);
    EXPECT_EQ(saved[0].watchFor(QStringLiteral("c2"))->catchUp(), 500);
    EXPECT_EQ(saved[0].watchFor(QStringLiteral("c3"))->catchUp(), 1000) << "an inactive watch keeps its count";
    EXPECT_FALSE(state->catchUpEnabled()) << "one save at a time";
    saving.complete(saved[0]);
    settle();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].setting, QStringLiteral("catch_up"));
    EXPECT_EQ(updates[0].from, QVariant(100));
    EXPECT_EQ(updates[0].to, QVariant(500));
    EXPECT_TRUE(calls.contains(QStringLiteral("wake")));
}

// Closes two different dialogs while their saves are pending. Both saves wait on the one
// completer, so a single completeError fails both and the message has to appear twice. Neither the
// run nor the setting update may follow a failed save.
TEST_F(AutopilotSetupStateTest, ASaveFailingAfterItsDialogClosedIsStillShown)
{
    agentOn({QStringLiteral("c1")});
    auto pageState = loadedPage();
    {
        auto state = getStarted(setupHost(), pageState.get());
        state->next();
        state->runNow();
    }
    {
        auto state = editing(setupHost());
        state->chooseCadence(24);
    }
    ASSERT_EQ(saved.size(), 2u) << "closing stops neither save";
    saving.completeError(std::runtime_error("offline"));
    settle();
    EXPECT_EQ(errors, (QStringList{QStringLiteral("settings.ai_autopilot.save_failed"),
                                   QStringLiteral("settings.ai_autopilot.save_failed")}));
    EXPECT_FALSE(calls.contains(QStringLiteral("run now")));
    EXPECT_TRUE(updates.empty());
}

// A window of 900 by 800 that makes the dialogs on demand. testHost and testPage are context
// properties set by makeWindow() and must exist before this is created. show() creates a new
// dialog at each call and returns it, so the test can follow its life. The item filling the window
// counts the taps a dialog lets through.
const char* kDialogsQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot
Window {
    id: window
    width: 900
    height: 800
    visible: true
    property bool narrow: false
    //! Taps that reached the page under the dialogs.
    property int tapsBelow: 0
    Item {
        anchors.fill: parent
        TapHandler { onTapped: window.tapsBelow++ }
    }
    Component {
        id: getStarted
        AutopilotGetStartedDialog { host: testHost; page: testPage; narrowShell: window.narrow }
    }
    Component {
        id: setUp
        AutopilotSetupDialog { host: testHost; page: testPage; collectionUid: "c2"; narrowShell: window.narrow }
    }
    Component {
        id: edit
        AutopilotEditDialog { host: testHost; narrowShell: window.narrow }
    }
    function show(which) {
        const made = ({getStarted: getStarted, setUp: setUp, edit: edit})[which].createObject(window.contentItem)
        made.open()
        return made
    }
}
)";

// Adds a real window and the dialogs as QML draws them to the recorders of the base fixture. The
// tests tap items found by object name and then check both what is drawn and what reached the
// host's ports.
class AutopilotDialogsViewTest : public AutopilotSetupStateTest
{
protected:
    //! Opens the dialog \a which over a loaded page, in the narrow shell when \a narrow.
    void open(const char* which, bool narrow = false)
    {
        // The window is made once and reused, so a test can open several dialogs one after
        // another. Since ASSERT leaves only the function it stands in, callers wrap open() and
        // tap() in ASSERT_NO_FATAL_FAILURE to stop as well.
        if (!root) {
            ASSERT_NO_FATAL_FAILURE(makeWindow());
        }
        // Set before show() so that the dialog is created with the right narrowShell, not switched
        // over after it has opened.
        root->setProperty("narrow", narrow);
        QVariant made;
        QMetaObject::invokeMethod(root.get(), "show", Q_RETURN_ARG(QVariant, made), Q_ARG(QVariant, QString::fromLatin1(which)));
        dialog = made.value<QObject*>();
        ASSERT_NE(dialog, nullptr);
        // Waits for opened, which a Qt Quick popup sets once its enter transition has ended, so
        // later taps and measurements don't meet a moving dialog.
        ASSERT_TRUE(spinUntil([&] { return dialog->property("opened").toBool(); }, std::chrono::seconds(5)));
    }
    void makeWindow()
    {
        // The page, the theme, the import path and the context properties all have to be ready
        // before component.create(), since the QML resolves its imports and names against the
        // engine then.
        page = loadedPage();
        theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), &setupHost());
        engine.rootContext()->setContextProperty(QStringLiteral("testPage"), page.get());
        QQmlComponent component(&engine);
        component.setData(kDialogsQml, QUrl(QStringLiteral("qrc:/autopilot-dialogs-test.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // Polls for up to five seconds and returns null when nothing visible has that name. To check
    // that an item is absent the tests call findVisibleItem directly, which answers at once
    // instead of waiting out the limit.
    QQuickItem* shown(const QString& name)
    {
        QQuickItem* found = nullptr;
        spinUntil([&] { return (found = findVisibleItem(window->contentItem(), name)) != nullptr; }, std::chrono::seconds(5));
        return found;
    }
    //! Taps \a name once it is laid out where it is drawn.
    void tap(const QString& name)
    {
        QQuickItem* item = shown(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        ASSERT_TRUE(laidOut(item));
        clickCentre(window, item);
        settle();
    }
    QString textOf(const char* name)
    {
        QQuickItem* item = shown(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    }
    // An item that can't be found counts as disabled, so EXPECT_FALSE(disabled(...)) proves both
    // that the item is drawn and that it can be used.
    bool disabled(const char* name)
    {
        QQuickItem* item = shown(QString::fromLatin1(name));
        return !item || item->property("effectivelyDisabled").toBool();
    }
    //! Whether the dialog went, as it does once closed; a close asked outside the event loop
    //! leaves its deletion to be sent here.
    bool closed()
    {
        return spinUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !dialog;
            },
            std::chrono::seconds(5));
    }

    // Members are destroyed in reverse order: the QML root goes before its engine, and the engine
    // before the theme and the page it refers to. Keep this order when adding members.
    std::unique_ptr<autopilot::AutopilotPageState> page;
    ScopedTheme theme;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    // A QPointer turns null when the dialog is deleted, which is how closed() notices that it has
    // gone.
    QPointer<QObject> dialog;
};

TEST_F(AutopilotDialogsViewTest, GettingStartedGoesThroughItsTwoStepsAndIsBusyWhileRunNowSaves)
{
    collections = {QStringLiteral("c1"), QStringLiteral("c2")};
    ASSERT_NO_FATAL_FAILURE(open("getStarted"));
    EXPECT_EQ(textOf("getStartedTitle"), QStringLiteral("settings.ai_autopilot.set_up"));
    EXPECT_EQ(findVisibleItem(window->contentItem(), QStringLiteral("getStartedBack")), nullptr);
    ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("getStartedCadence")));
    ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("getStartedCadence_6")));
    auto* state = dialog->property("startState").value<AutopilotGetStartedState*>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->cadenceHours(), 6);

    ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("getStartedContinue")));
    EXPECT_EQ(textOf("getStartedTitle"), QStringLiteral("settings.ai_autopilot.choose_collections_title"));
    EXPECT_TRUE(disabled("getStartedRunNow")) << "no collection switched on";
    EXPECT_EQ(findVisibleItem(window->contentItem(), QStringLiteral("watchPanel")), nullptr);
    QQuickItem* entry = shown(QStringLiteral("getStartedSwitch_c1"));
    ASSERT_NE(entry, nullptr);
    QQuickItem* control = findItem(entry, QStringLiteral("settingsSwitchControl"));
    ASSERT_NE(control, nullptr);
    // The control's own name isn't tied to a collection, so a lookup by it could find another
    // switch. Renaming the one inside c1's entry lets tap() aim at exactly that control.
    control->setObjectName(QStringLiteral("c1Control"));
    ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("c1Control")));
    EXPECT_NE(shown(QStringLiteral("watchPanel")), nullptr) << "the switched-on collection's watch panel";
    EXPECT_FALSE(disabled("getStartedRunNow"));

    ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("getStartedRunNow")));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(shown(QStringLiteral("getStartedRunNow"))->property("isLoading").toBool());
    EXPECT_TRUE(disabled("getStartedBack"));
    // While run now saves, even the close button is held, unlike in the set-up dialog, where it
    // stays usable during a save.
    EXPECT_FALSE(shown(QStringLiteral("getStartedClose"))->property("pressable").toBool());
    saving.complete(saved[0]);
    EXPECT_TRUE(closed()) << "a good run now closes the dialog";
    EXPECT_EQ(runFrom, QStringList{QStringLiteral("get_started")});
}

TEST_F(AutopilotDialogsViewTest, TheSetUpDialogIsBusyWhileConfirmSavesAndClosesAfter)
{
    ASSERT_NO_FATAL_FAILURE(open("setUp"));
    EXPECT_NE(shown(QStringLiteral("watchPanel")), nullptr);
    ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("setupConfirm")));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(shown(QStringLiteral("setupConfirm"))->property("isLoading").toBool());
    EXPECT_TRUE(disabled("setupCancel"));
    EXPECT_TRUE(shown(QStringLiteral("setupClose"))->property("pressable").toBool()) << "close stays live";
    saving.complete(saved[0]);
    EXPECT_TRUE(closed());
    EXPECT_EQ(enabled, QStringList{QStringLiteral("c2 setup_dialog")});
}

TEST_F(AutopilotDialogsViewTest, TheEditDialogSavesAChoiceAtOnceAndHoldsItsMenusWhileSaving)
{
    ASSERT_NO_FATAL_FAILURE(open("edit"));
    EXPECT_EQ(textOf("editTitle"), QStringLiteral("settings.ai_autopilot.manage_title"));
    // The chats are loaded here, so the dimmed menu comes from there being no active watch to
    // apply a count to.
    EXPECT_LT(shown(QStringLiteral("editCatchUp"))->opacity(), 1.0) << "no collection is switched on";
    ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("editCadence")));
    ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("editCadence_24")));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(root->property("tapsBelow").toInt(), 0) << "the menu's taps stay in the dialog";
    EXPECT_EQ(saved[0].cadence(), extraction::ExtractionCadence::every24Hours);
    EXPECT_LT(shown(QStringLiteral("editCadence"))->opacity(), 1.0) << "one save at a time";
    saving.complete(saved[0]);
    // Polled until the opacity is exactly 1.0, because the menu need not be back at full strength
    // in the same pass that completes the save.
    EXPECT_TRUE(spinUntil([&] { return shown(QStringLiteral("editCadence"))->opacity() == 1.0; }, std::chrono::seconds(5)));
    EXPECT_TRUE(dialog) << "the edit dialog stays open";
    ASSERT_EQ(updates.size(), 1u);
}

// Follows one choice through the whole chain: the rule menu opens the picker, its ticks become the
// watch's room ids, and the result stays in the staged agent.
TEST_F(AutopilotDialogsViewTest, TheWatchPanelsChatPickerHangsUnderItsMenuAndItsTicksBecomeThePicks)
{
    ASSERT_NO_FATAL_FAILURE(open("setUp"));
    auto* state = dialog->property("setupState").value<AutopilotSetupState*>();
    ASSERT_NE(state, nullptr);
    QQuickItem* menu = shown(QStringLiteral("watchRuleMenu"));
    ASSERT_NE(menu, nullptr);
    // Near the window's end edge, so that the picker has to keep its distance.
    const double menuRight = menu->mapToScene(QPointF(menu->width(), 0)).x();
    // The test's labels are their long keys: the menu's start is what shows in the dialog.
    ASSERT_TRUE(laidOut(menu));
    // tap() would click the centre, which may lie outside the visible part of so wide a menu. A
    // point 12 pixels in from its start is sure to be on the part that shows.
    QTest::mouseClick(window, Qt::LeftButton, {}, menu->mapToScene(QPointF(12, menu->height() / 2)).toPoint());
    ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("watchRule_selected")));
    QQuickItem* picker = shown(QStringLiteral("chatScopePicker"));
    ASSERT_NE(picker, nullptr);
    QObject* popover = root->findChild<QObject*>(QStringLiteral("chatScopePickerPopover"));
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->property("width").toDouble(), 340);
    const double x = popover->property("x").toDouble();
    // The picker keeps 8 pixels from both window edges. In a window 900 wide, with its own width
    // of 340, x may run from 8 to 552.
    EXPECT_GE(x, 8);
    EXPECT_LE(x + 340, window->width() - 8);
    EXPECT_GE(popover->property("y").toDouble(), menu->mapToScene(QPointF(0, menu->height())).y()) << "under its menu";
    EXPECT_LT(x, menuRight);
    EXPECT_EQ(textOf("chatPickerTitle"), QStringLiteral("collections.autopilot.picked_chats"));
    EXPECT_TRUE(disabled("chatPickerConfirm")) << "nothing picked";

    // The picker's port lists !g1, !d1, !g2, so picking !g2 before !d1 goes against the list. The
    // expected room ids can then only match if pick order is kept.
    ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("chatPickerRoom_!g2:x")));
    ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("chatPickerRoom_!d1:x")));
    EXPECT_EQ(textOf("chatPickerConfirm"), QStringLiteral("collections.autopilot.add_chats#2"));
    ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("chatPickerConfirm")));
    EXPECT_TRUE(spinUntil([&] { return findVisibleItem(window->contentItem(), QStringLiteral("chatScopePicker")) == nullptr; },
                          std::chrono::seconds(5)));
    const extraction::ExtractionWatch* watch = state->staged()->watchFor(QStringLiteral("c2"));
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->rule(), ExtractionWatchRule::selected);
    EXPECT_EQ(watch->roomIds(), (QStringList{QStringLiteral("!g2:x"), QStringLiteral("!d1:x")})) << "in pick order";
    EXPECT_NE(shown(QStringLiteral("watchPickedChip")), nullptr);
    EXPECT_TRUE(saved.empty()) << "staged until confirm";
}

TEST_F(AutopilotDialogsViewTest, ADialogIsAtMost458WideOrASheetAlongTheNarrowShellsBottom)
{
    struct Case
    {
        const char* which;
        bool narrow;
    };
    // The cases share one window, so each dialog must be closed and deleted before the next opens.
    // In a window of 900 by 800 a wide dialog is 458 across and starts at (900 - 458) / 2 = 221, a
    // narrow one spans the full 900 and ends at the bottom edge, and neither may be higher than
    // 720.
    for (const Case& c : {Case{"getStarted", false}, Case{"setUp", false}, Case{"edit", true}, Case{"getStarted", true}}) {
        SCOPED_TRACE(std::string(c.which) + (c.narrow ? " narrow" : " wide"));
        ASSERT_NO_FATAL_FAILURE(open(c.which, c.narrow));
        const double width = dialog->property("width").toDouble();
        const double height = dialog->property("height").toDouble();
        EXPECT_EQ(width, c.narrow ? window->width() : 458);
        EXPECT_LE(height, window->height() * 0.9);
        if (c.narrow) {
            EXPECT_EQ(dialog->property("y").toDouble() + height, window->height());
        } else {
            EXPECT_EQ(dialog->property("x").toDouble(), (window->width() - 458) / 2.0);
        }
        QMetaObject::invokeMethod(dialog, "close");
        EXPECT_TRUE(closed());
    }
}

} // namespace
} // namespace pellum::test
