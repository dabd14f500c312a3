// The questions' bridge: nothing is asked without a view, a confirmation's action runs on
// the confirming button before the answer, a dropped view dismisses what it showed, one
// view claims each question, and where the reason picker opens; the window's prompt host
// shows a confirmation and answers with its buttons.
#include "features/autopilot/review/ReviewPrompts.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace pellum::test {
namespace review_prompts_test {

using autopilot::ReviewPrompts;

TEST(ReviewPromptsTest, WithoutAViewNothingIsAskedAndAnswersAreNoAtOnce)
{
    ReviewPrompts prompts;
    QSignalSpy asked(&prompts, &ReviewPrompts::confirmRequested);
    Future<bool> answer = prompts.confirm({});
    ASSERT_TRUE(answer.isReady());
    EXPECT_FALSE(answer.result());
    Future<std::optional<autopilot::DeclineReasonAnswer>> reason = prompts.pickReason(std::nullopt);
    ASSERT_TRUE(reason.isReady());
    EXPECT_FALSE(reason.result().has_value());
    EXPECT_EQ(asked.count(), 0);
}

TEST(ReviewPromptsTest, TheConfirmingButtonRunsTheActionBeforeTheAnswer)
{
    ReviewPrompts prompts;
    prompts.attach();
    QSignalSpy asked(&prompts, &ReviewPrompts::confirmRequested);
    QSignalSpy ended(&prompts, &ReviewPrompts::confirmActionEnded);
    Completer<void> work;
    int runs = 0;
    autopilot::ReviewQuestion question;
    question.title = "Accept?";
    Future<bool> answer = prompts.confirm(question, [&] {
        ++runs;
        return work.future();
    });
    ASSERT_EQ(asked.count(), 1);
    const int id = asked.at(0).at(0).toInt();
    EXPECT_EQ(asked.at(0).at(1).toString(), "Accept?");
    EXPECT_TRUE(asked.at(0).at(6).toBool());
    EXPECT_TRUE(prompts.claim(id));
    EXPECT_FALSE(prompts.claim(id)) << "a second view leaves it to the first";

    prompts.runConfirmAction(id);
    prompts.runConfirmAction(id);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ended.count(), 0);
    work.complete();
    settle();
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.at(0).at(1).toBool());
    EXPECT_FALSE(answer.isReady());
    prompts.answerConfirm(id, true);
    ASSERT_TRUE(answer.isReady());
    EXPECT_TRUE(answer.result());
}

TEST(ReviewPromptsTest, ReasonsAreAnsweredAndALeavingViewDismissesWhatItShowed)
{
    ReviewPrompts prompts;
    prompts.attach();
    QSignalSpy asked(&prompts, &ReviewPrompts::reasonRequested);
    QSignalSpy dropped(&prompts, &ReviewPrompts::dropped);
    auto skipped = prompts.pickReason(QRectF(1, 2, 3, 4));
    auto picked = prompts.pickReason(std::nullopt);
    auto open = prompts.pickReason(std::nullopt);
    auto confirm = prompts.confirm({});
    ASSERT_EQ(asked.count(), 3);
    EXPECT_TRUE(asked.at(0).at(2).toBool());
    EXPECT_FALSE(asked.at(1).at(2).toBool());
    prompts.answerReason(asked.at(0).at(0).toInt(), false, QString());
    prompts.answerReason(asked.at(1).at(0).toInt(), false, "wrong_value");
    ASSERT_TRUE(skipped.isReady() && skipped.result().has_value());
    EXPECT_FALSE(skipped.result()->reason.has_value());
    EXPECT_EQ(picked.result()->reason, QString("wrong_value"));

    prompts.detach();
    EXPECT_EQ(dropped.count(), 2);
    ASSERT_TRUE(open.isReady());
    EXPECT_FALSE(open.result().has_value());
    ASSERT_TRUE(confirm.isReady());
    EXPECT_FALSE(confirm.result());
    EXPECT_FALSE(prompts.canAsk());
}

struct PlaceCase
{
    std::optional<QRectF> anchor;
    std::optional<QSizeF> overlay;
    double left;
    double line;
    bool upwards;
    bool fills;
};

class PickerPlaceTest : public ::testing::TestWithParam<PlaceCase>
{
};

TEST_P(PickerPlaceTest, ThePickerOpensAwayFromTheNearerEdge)
{
    const PlaceCase c = GetParam();
    const ReviewPrompts::PickerPlace place = ReviewPrompts::pickerPlace(c.anchor, c.overlay);
    EXPECT_EQ(place.fills, c.fills);
    if (c.fills)
        return;
    EXPECT_DOUBLE_EQ(place.left, c.left);
    EXPECT_DOUBLE_EQ(place.line, c.line);
    EXPECT_EQ(place.upwards, c.upwards);
}

INSTANTIATE_TEST_SUITE_P(
    Places, PickerPlaceTest,
    ::testing::Values(
        // In the lower half: upwards, 8 above the anchor, centred on it.
        PlaceCase{QRectF(300, 600, 100, 40), QSizeF(1000, 800), 210, 592, true, false},
        // In the upper half: downwards, 8 below it.
        PlaceCase{QRectF(300, 100, 100, 40), QSizeF(1000, 800), 210, 148, false, false},
        // Without an anchor: the bottom centre, 24 above the bottom edge.
        PlaceCase{std::nullopt, QSizeF(1000, 800), 360, 776, true, false},
        // Near the end edge: kept whole inside the overlay, 8 from the edge.
        PlaceCase{QRectF(960, 600, 20, 20), QSizeF(1000, 800), 712, 592, true, false},
        // Near the start edge, and in a 560 wide window.
        PlaceCase{QRectF(0, 600, 20, 20), QSizeF(1000, 800), 8, 592, true, false},
        PlaceCase{QRectF(500, 100, 40, 20), QSizeF(560, 800), 272, 128, false, false},
        // An overlay narrower than the picker keeps its start edge in view.
        PlaceCase{QRectF(100, 100, 40, 20), QSizeF(200, 800), 8, 128, false, false},
        // Without an overlay size the picker fills the overlay.
        PlaceCase{QRectF(300, 100, 100, 40), std::nullopt, 0, 0, true, true}));

const char* kHostQml = R"(
import QtQuick
import Pellum.Features.Autopilot
Window {
    width: 900
    height: 700
    visible: true
    // Of no size, as the program's window holds it: the questions show on the overlay.
    ReviewPromptHost {
        prompts: testPrompts
    }
}
)";

//! The window of \a qml, with the prompts it shows as `testPrompts`; `window` null (and
//! `error` said) when it did not show.
struct PromptWindow
{
    explicit PromptWindow(const char* qml)
    {
        theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testPrompts"), &prompts);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/review-prompt-host-test.qml")));
        root.reset(component.create());
        error = component.errorString();
        auto* shown = qobject_cast<QQuickWindow*>(root.get());
        window = shown && QTest::qWaitForWindowExposed(shown) ? shown : nullptr;
    }

    ScopedTheme theme;
    QQmlEngine engine;
    ReviewPrompts prompts;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    QString error;
};

//! The confirmation the host shows: its question, and its confirm and cancel buttons.
TEST(ReviewPromptHostViewTest, AConfirmationShowsUntilOneOfItsButtonsAnswers)
{
    for (const char* button : {"confirmButton", "cancelButton"}) {
        SCOPED_TRACE(button);
        PromptWindow shown(kHostQml);
        QQuickWindow* window = shown.window;
        ASSERT_TRUE(window) << shown.error.toStdString();
        ReviewPrompts& prompts = shown.prompts;
        ASSERT_TRUE(prompts.canAsk());

        autopilot::ReviewQuestion question;
        question.title = QStringLiteral("Run now?");
        question.confirmLabel = QStringLiteral("Run now");
        question.cancelLabel = QStringLiteral("Cancel");
        Future<bool> answer = prompts.confirm(question);
        QQuickItem* press = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (press = findVisibleItem(window->contentItem(), QString::fromLatin1(button))) != nullptr
                                           && laidOut(press); },
                              std::chrono::seconds(5)));
        QQuickItem* title = findVisibleItem(window->contentItem(), QStringLiteral("confirmationTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->property("text").toString(), question.title);
        EXPECT_FALSE(answer.isReady());
        clickCentre(window, press);
        ASSERT_TRUE(spinUntil([&] { return answer.isReady(); }, std::chrono::seconds(5)));
        EXPECT_EQ(answer.result(), QLatin1String(button) == QLatin1String("confirmButton"));
    }
}

const char* kOverRowsQml = R"(
import QtQuick
import Pellum.Features.Autopilot
Window {
    width: 900
    height: 700
    visible: true
    property int tapsBelow: 0
    // Rows that open on a tap, in a list, under where the picker opens.
    ListView {
        anchors.fill: parent
        model: 20
        delegate: Rectangle {
            width: ListView.view.width
            height: 44
            TapHandler { onTapped: tapsBelow++ }
        }
    }
    ReviewPromptHost {
        prompts: testPrompts
    }
}
)";

//! A tap on the reason picker answers it and nothing more: the row under the picker does
//! not take the tap too (it would open a record of its own).
TEST(ReviewPromptHostViewTest, ATapOnTheReasonPickerAnswersItAndReachesNothingUnderIt)
{
    struct Case
    {
        const char* name;
        std::optional<QString> reason;
    };
    for (const Case& c : {Case{"declineReason_not_needed", QStringLiteral("not_needed")}, Case{"declineReasonSkip", QString()}}) {
        SCOPED_TRACE(c.name);
        PromptWindow shown(kOverRowsQml);
        QQuickWindow* window = shown.window;
        ASSERT_TRUE(window) << shown.error.toStdString();
        ReviewPrompts& prompts = shown.prompts;

        Future<std::optional<autopilot::DeclineReasonAnswer>> answer = prompts.pickReason(QRectF(300, 600, 100, 40));
        QQuickItem* option = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (option = findVisibleItem(window->contentItem(), QString::fromLatin1(c.name))) != nullptr
                                           && laidOut(option); },
                              std::chrono::seconds(5)));
        clickCentre(window, option);
        ASSERT_TRUE(spinUntil([&] { return answer.isReady(); }, std::chrono::seconds(5)));
        ASSERT_TRUE(answer.result().has_value()) << "the tap dismissed the picker";
        EXPECT_EQ(answer.result()->reason.value_or(QString()), c.reason.value_or(QString()));
        EXPECT_EQ(shown.root->property("tapsBelow").toInt(), 0) << "the row under the picker took the tap too";
    }
}

} // namespace review_prompts_test
} // namespace pellum::test
