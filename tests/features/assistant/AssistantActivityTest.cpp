// The running turn's footer: its worked time, the mascot's mood, the label it shows and the
// one-second reads that run only while a turn does, on the fake clock.
#include "core/async/Clock.h"
#include "features/assistant/state/AssistantActivityState.h"
#include "features/assistant/state/VarnelDuration.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelViewModel.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/ScopedTheme.h"

#include <QtGui/QColor>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace pellum::assistant::test {
namespace {

using namespace std::chrono_literals;

//! Named placeholders read back as "key(name=value, ...)" so a case shows what was filled.
AssistantTexts namedTexts()
{
    AssistantTexts texts;
    // Templates come back with their braces, so the code under test has to fill them. Other keys
    // get a T: prefix, which proves that the text was looked up and the bare key was not shown.
    texts.text = [](const QString& key) {
        if (key == QLatin1String("varnel.duration.seconds"))
            return QStringLiteral("{seconds}s");
        if (key == QLatin1String("varnel.duration.minutes"))
            return QStringLiteral("{minutes}m {seconds}s");
        return QStringLiteral("T:") + key;
    };
    return texts;
}

struct DurationCase
{
    async::Clock::Duration worked;
    const char* shown;
};

class VarnelDurationTest : public ::testing::TestWithParam<DurationCase>
{};

TEST_P(VarnelDurationTest, WholeSecondsUnderAMinuteElseMinutesAndTheSecondsLeft)
{
    EXPECT_EQ(varnelDuration(namedTexts(), GetParam().worked), QString::fromLatin1(GetParam().shown));
}

// Parts of a second are cut off, not rounded, so 59900ms stays 59s and does not become a minute.
// Minutes do not roll over into hours: 3725s is 62 times 60 plus 5, shown as 62m 5s.
INSTANTIATE_TEST_SUITE_P(Worked, VarnelDurationTest,
                         ::testing::Values(DurationCase{0ms, "0s"}, DurationCase{45s, "45s"}, DurationCase{59900ms, "59s"},
                                           DurationCase{60s, "1m 0s"}, DurationCase{61s, "1m 1s"},
                                           DurationCase{125s, "2m 5s"}, DurationCase{3725s, "62m 5s"}));

//! A turn the test runs and stops, with what the footer reads of it.
struct FakeTurn
{
    // The lambdas hold a pointer to this object and read its fields when called. Tests can change
    // a field between refreshes, but the turn must stay in place and outlive the footer.
    AssistantActivityState::Ports ports()
    {
        AssistantActivityState::Ports p;
        p.running = [this] { return running; };
        p.messages = [this] { return messages; };
        p.activity = [this] { return dorvik::varnel::VarnelActivity{nullptr, key}; };
        p.progressText = [this] { return progress; };
        p.workedFor = [this] { return worked; };
        // No step is reported as in progress, so the label has to come from the progress line, the
        // latest thought or the activity key.
        p.workInProgress = [] { return std::optional<dorvik::varnel::VarnelStepSegment>(); };
        p.toggleExpanded = [](const QString&) {};
        p.texts = namedTexts();
        p.designRunning = [this] { return designing; };
        return p;
    }
    bool running = false;
    bool designing = false;
    std::vector<dorvik::MessagePtr> messages;
    QString key = QStringLiteral("varnel.activity.thinking");
    std::optional<QString> progress;
    async::Clock::Duration worked{0};
};

TEST(AssistantActivity, TheWorkedTimeMovesEverySecondOnlyWhileATurnRuns)
{
    // The clock is not handed to the footer, yet advancing it fires the footer's ticks. Declaring
    // it first puts it in place before the footer exists and destroys it after the footer.
    async::FakeClock clock;
    FakeTurn turn;
    AssistantActivityState footer(turn.ports());
    footer.refresh();
    EXPECT_FALSE(footer.ticking());
    EXPECT_EQ(clock.pendingTimers(), 0u) << "no timer while idle";
    EXPECT_TRUE(footer.workedText().isEmpty());

    // Changing the fields has no effect by itself; the footer learns of the new turn at the
    // refresh.
    turn.running = true;
    turn.worked = 45s;
    footer.refresh();
    EXPECT_TRUE(footer.ticking());
    EXPECT_EQ(footer.workedText(), QStringLiteral("45s"));
    turn.worked = 125s;
    // No refresh is called here, so the change from 45s to 2m 5s can only come from the tick.
    clock.advance(AssistantActivityState::kTick);
    EXPECT_EQ(footer.workedText(), QStringLiteral("2m 5s")) << "a tick reads the turn again";
    turn.key = QStringLiteral("varnel.activity.reading");
    clock.advance(AssistantActivityState::kTick);
    EXPECT_EQ(footer.activityText(), QStringLiteral("T:varnel.activity.reading")) << "the rotating line moves on";

    turn.running = false;
    footer.refresh();
    // The state stops ticking at once, without waiting for the timer that is still scheduled.
    EXPECT_FALSE(footer.ticking());
    EXPECT_TRUE(footer.workedText().isEmpty());
    clock.advance(AssistantActivityState::kTick);
    EXPECT_EQ(clock.pendingTimers(), 0u) << "the tick scheduled before the end found it over and left no other";

    turn.running = true;
    footer.refresh();
    EXPECT_TRUE(footer.ticking()) << "a new turn starts the ticks again";
    // Exactly one timer shows that the restart did not leave two chains of ticks running side by
    // side.
    EXPECT_EQ(clock.pendingTimers(), 1u);
}

TEST(AssistantActivity, TheMascotThinksOrShowsTheAutopilotWhileADesignRuns)
{
    async::FakeClock clock;
    FakeTurn turn;
    turn.running = true;
    AssistantActivityState footer(turn.ports());
    footer.refresh();
    EXPECT_EQ(footer.mood(), QStringLiteral("thinking"));
    // The turn is still running, so a running design takes precedence over the thinking mood.
    turn.designing = true;
    footer.refresh();
    EXPECT_EQ(footer.mood(), QStringLiteral("autopilot"));
}

// The message carries reasoning alone, with no answer text and no tool calls, so the footer can
// only draw on the thought.
dorvik::MessagePtr thinking(const char* reasoning)
{
    dorvik::DorvikLlmMessage::AssistantParts parts;
    parts.reasoning = reasoning;
    return dorvik::DorvikLlmMessage::assistant(std::move(parts));
}

TEST(AssistantActivity, WithoutACallTheProgressLineThenTheLatestThoughtWithoutMarkersThenTheLineKey)
{
    async::FakeClock clock;
    FakeTurn turn;
    turn.running = true;
    AssistantActivityState footer(turn.ports());
    // The label is the last line with words in it. The trailing blank line is passed over, the
    // bold marks are removed from "**Plan** next", and the earlier line about the chats is not
    // used.
    turn.messages = {thinking("Reading the chats\n**Plan** next\n  ")};
    footer.refresh();
    EXPECT_EQ(footer.activityText(), QStringLiteral("Plan next"));
    // The thought is still in the messages, so this shows that a progress line outranks it.
    turn.progress = QStringLiteral("Drafting 3 of 12");
    footer.refresh();
    EXPECT_EQ(footer.activityText(), QStringLiteral("Drafting 3 of 12"));
    turn.progress.reset();
    // Once markers and spaces are removed nothing remains in either sample, so the label falls
    // back to the activity key instead of going blank.
    for (const char* blank : {"** __ ##\n`` ", "\n  \n"}) {
        turn.messages = {thinking(blank)};
        footer.refresh();
        EXPECT_EQ(footer.activityText(), QStringLiteral("T:varnel.activity.thinking")) << "no thought in " << blank;
    }
}

TEST(AssistantActivity, TheMascotMovesToANewColourOnlyWhileShown)
{
    ::pellum::test::ScopedTheme theme;
    QQmlEngine engine;
    theme.giveTo(engine);
    // Lets the engine find the module imported by the inline QML among the compiled-in resources.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // On screen means in a shown window.
    component.setData(R"(
import QtQuick
import Pellum.Features.Assistant
Window {
    width: 80; height: 80; visible: true
    VarnelBuddy { objectName: "buddy"; tint: "#ff0000" }
}
)",
                      QUrl(QStringLiteral("qrc:/varnel-buddy-test.qml")));
    // Declared after the engine and the component, the window is destroyed before both of them.
    std::unique_ptr<QObject> window(component.create());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    QObject* buddy = window->findChild<QObject*>(QStringLiteral("buddy"));
    ASSERT_TRUE(buddy);
    // The property is read afresh on each call: tint is the target colour, while color is what is
    // drawn at that moment.
    const auto colour = [&] { return buddy->property("color").value<QColor>(); };
    EXPECT_EQ(colour(), QColor(Qt::red)) << "it starts at its tint";

    buddy->setProperty("tint", QColor(Qt::blue));
    // No events are processed between setting the tint and this read, so the move cannot have
    // finished yet.
    EXPECT_NE(colour(), QColor(Qt::blue)) << "shown, it moves to the new colour";
    // The move needs a running event loop. Three seconds is the limit for reaching blue, not a
    // fixed wait.
    EXPECT_TRUE(::pellum::test::spinUntil([&] { return colour() == QColor(Qt::blue); }, std::chrono::seconds(3)));

    // Hidden, nothing would show the move: the colour is there at once.
    buddy->setProperty("visible", false);
    // There is no spin before the check, so an animated change would still show an earlier colour
    // here.
    buddy->setProperty("tint", QColor(Qt::green));
    EXPECT_EQ(colour(), QColor(Qt::green));
}

} // namespace
} // namespace pellum::assistant::test
