// The autopilot's set-up of one collection: the staged watch, confirm's save, the chats it
// loads first when the page had none, and its failures shown whether or not it is open.
#include "features/autopilot/state/AutopilotSetupState.h"
#include "features/autopilot/state/AutopilotWatchPanelModel.h"
#include "tests/features/autopilot/AutopilotPageFixture.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

namespace pellum::test {
namespace {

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

} // namespace
} // namespace pellum::test
