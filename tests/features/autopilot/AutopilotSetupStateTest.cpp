// The autopilot's set-up of one collection: the staged watch, confirm's save, the chats it
// loads first when the page had none, and its failures shown whether or not it is open.
#include "features/autopilot/state/AutopilotEditState.h"
#include "features/autopilot/state/AutopilotGetStartedState.h"
#include "features/autopilot/state/AutopilotSetupState.h"
#include "features/autopilot/state/AutopilotWatchPanelModel.h"
#include "tests/features/autopilot/AutopilotPageFixture.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

namespace pellum::test {
namespace {

using autopilot::AutopilotGetStartedState;
using autopilot::AutopilotSetupState;
using extraction::ExtractionAgent;
using extraction::ExtractionWatchRule;

class AutopilotSetupStateTest : public AutopilotPageFixture
{
protected:
    autopilot::AutopilotHost& setupHost()
    {
        if (!m_setupHost) {
            autopilot::AutopilotPagePorts p = pagePorts();
            p.visibleRooms = [this](bool direct) {
                calls << (direct ? QStringLiteral("rooms direct") : QStringLiteral("rooms groups"));
                return (direct ? directRooms : groupRooms).future();
            };
            p.saveAgent = [this](ExtractionAgent next) {
                saved.push_back(next);
                return saving.future();
            };
            p.newAgent = [this] { return ExtractionAgent(QStringLiteral("org-1"), QStringLiteral("me"), {}, [this] { return now; }); };
            p.showError = [this](QString text) { errors << text; };
            p.switchedOn = [this](QString uid, QString entry) { enabled << uid + QLatin1Char(' ') + entry; };
            p.settingChanged = [this](extraction::AutopilotSettingUpdate update) { updates.push_back(update); };
            p.flowEvent = [this](std::string event, std::map<std::string, std::string> properties) {
                flow << QString::fromStdString(event + " " + properties["flow"] + " " + properties["step"]);
            };
            m_setupHost = std::make_unique<autopilot::AutopilotHost>(activity(), std::move(p));
        }
        return *m_setupHost;
    }

    std::unique_ptr<AutopilotSetupState> setup(autopilot::AutopilotPageState* pageState, const QString& uid = QStringLiteral("c2"))
    {
        auto state = std::make_unique<AutopilotSetupState>();
        state->setProperty("host", QVariant::fromValue(&setupHost()));
        state->setProperty("page", QVariant::fromValue(pageState));
        state->setProperty("collection", uid);
        state->componentComplete();
        return state;
    }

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

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::vector<ExtractionAgent> saved;
    Completer<ExtractionAgent> saving;
    QStringList errors;
    QStringList enabled;
    QStringList flow;
    std::vector<extraction::AutopilotSettingUpdate> updates;

private:
    std::unique_ptr<autopilot::AutopilotHost> m_setupHost;
};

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

    state->panel()->chooseApproval(true);
    EXPECT_TRUE(state->staged()->watchFor(QStringLiteral("c2"))->autoAccept()) << "edits stay staged";
    EXPECT_TRUE(saved.empty());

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
    state.reset();
    EXPECT_EQ(flow.size(), 2) << "a completed flow is not cancelled";
    EXPECT_FALSE(calls.contains(QStringLiteral("run now"))) << "no run asked";
}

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

TEST_F(AutopilotSetupStateTest, WithoutTheGroupChatsConfirmLoadsThemBeforeSavingOrFails)
{
    agentOn({QStringLiteral("c1")});
    autopilot::AutopilotPageState* noPage = nullptr;
    auto state = setup(noPage);
    EXPECT_TRUE(state->staged()->watchFor(QStringLiteral("c2"))->seenRooms().isEmpty());
    EXPECT_TRUE(state->panel()->busy()) << "no rule or chat choices without the group chats";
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

TEST_F(AutopilotSetupStateTest, AFailureToLoadTheChatsOrToSaveShowsTheErrorEvenOnceClosed)
{
    agentOn({QStringLiteral("c1")});
    {
        autopilot::AutopilotPageState* noPage = nullptr;
        auto state = setup(noPage);
        state->confirm();
        groupRooms.completeError(std::runtime_error("chats away"));
        settle();
        EXPECT_TRUE(saved.empty());
        EXPECT_EQ(errors, QStringList{QStringLiteral("settings.ai_autopilot.save_failed")});
        EXPECT_FALSE(state->busy()) << "another confirm may follow";
        ASSERT_TRUE(state->staged().has_value());
    }
    errors.clear();
    groupRooms = {};
    directRooms = {};
    auto pageState = loadedPage();
    auto state = setup(pageState.get());
    state->confirm();
    ASSERT_EQ(saved.size(), 1u);
    state.reset();
    saving.completeError(std::runtime_error("offline"));
    settle();
    EXPECT_EQ(errors, QStringList{QStringLiteral("settings.ai_autopilot.save_failed")}) << "shown after the dialog closed";
    EXPECT_TRUE(enabled.isEmpty());
}

std::unique_ptr<AutopilotGetStartedState> getStarted(autopilot::AutopilotHost& host, autopilot::AutopilotPageState* pageState)
{
    auto state = std::make_unique<AutopilotGetStartedState>();
    state->setProperty("host", QVariant::fromValue(&host));
    state->setProperty("page", QVariant::fromValue(pageState));
    state->componentComplete();
    return state;
}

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
    state->toggleCollection(QStringLiteral("c3"), true);
    state->toggleCollection(QStringLiteral("c1"), true);
    EXPECT_TRUE(state->canRunNow());
    EXPECT_EQ(state->staged()->watchFor(QStringLiteral("c1"))->catchUp(), 50) << "the dialog's count";
    state->back();
    state->chooseCatchUp(0);
    EXPECT_EQ(state->staged()->watchFor(QStringLiteral("c3"))->catchUp(), 0) << "every active watch";
    state->next();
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
    state.reset();
    EXPECT_EQ(flow.last(), QStringLiteral("flow_cancelled autopilot_get_started collections"));
}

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
    EXPECT_EQ(updates[0].from, QVariant(720));
    EXPECT_EQ(updates[0].to, QVariant(360));
    EXPECT_FALSE(calls.contains(QStringLiteral("wake"))) << "a disabled agent wakes nothing";
}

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

} // namespace
} // namespace pellum::test
