// The thumbs under the latest answer: ratings with and without a reason, the thanks on the
// application clock, where the feedback popover opens, and the bar drawn and tapped.
#include "features/assistant/state/VarnelReactionBarState.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/features/assistant/ViewWindow.h"
#include "tests/support/ScopedTheme.h"

#include "core/async/Clock.h"

#include <QtGui/QAccessible>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace pellum::assistant::test {
namespace reaction_bar_test {

using ::pellum::test::findItem;
using ::pellum::test::settle;
using ::pellum::test::spinUntil;

//! The ratings a bar asked for, as "up", or "down:<reason>:<text>".
std::vector<std::string> ratingsOf(const QSignalSpy& spy)
{
    std::vector<std::string> out;
    for (const QList<QVariant>& args : spy)
        out.push_back(args[0].toBool() ? "up"
                                       : "down:" + args[1].toString().toStdString() + ":" + args[2].toString().toStdString());
    return out;
}

TEST(ReactionBar, RatesOnceAndThanksForTwoSecondsOnTheClock)
{
    async::FakeClock clock;
    VarnelReactionBarState bar;
    QSignalSpy rated(&bar, &VarnelReactionBarState::rated);

    bar.thumbsUp();
    EXPECT_TRUE(bar.showThanks());
    bar.setRating(QStringLiteral("up"));
    bar.thumbsUp();
    EXPECT_EQ(ratingsOf(rated), std::vector<std::string>{"up"}) << "a second thumb up on a rated answer asks nothing";
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(bar.showThanks());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(bar.showThanks());

    // Down after up: a change, which a thumb down on a rated-down answer does not ask again.
    EXPECT_TRUE(bar.canThumbDown());
    bar.submitDown(QStringLiteral("incorrect"), QStringLiteral("ignored"));
    bar.setRating(QStringLiteral("down"));
    EXPECT_FALSE(bar.canThumbDown());
    EXPECT_EQ(ratingsOf(rated).back(), "down:incorrect:") << "only something else carries the text";

    // A rating during the thanks starts it again.
    clock.advance(std::chrono::milliseconds(1500));
    bar.thumbsUp();
    clock.advance(std::chrono::milliseconds(1500));
    EXPECT_TRUE(bar.showThanks());
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(bar.showThanks());
}

TEST(ReactionBar, AThumbDownCarriesItsReasonAndOnlyTheOtherReasonsText)
{
    const struct
    {
        const char* reason;
        const char* text;
        std::vector<std::string> ratings;
    } cases[] = {
        {"something_else", "  Wrong totals  ", {"down:something_else:Wrong totals"}},
        {"something_else", "   ", {"down:something_else:"}},
        {"missing_info", "typed before switching", {"down:missing_info:"}},
        {"not_what_i_wanted", "", {"down:not_what_i_wanted:"}},
        {"other", "not a wire value", {}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        async::FakeClock clock;
        VarnelReactionBarState bar;
        QSignalSpy rated(&bar, &VarnelReactionBarState::rated);
        bar.submitDown(QString::fromUtf8(c.reason), QString::fromUtf8(c.text));
        EXPECT_EQ(ratingsOf(rated), c.ratings) << c.reason;
        EXPECT_EQ(bar.showThanks(), !c.ratings.empty()) << c.reason;
    }
    VarnelReactionBarState bar;
    QStringList values;
    for (const QVariant& reason : bar.reasons())
        values << reason.toMap().value(QStringLiteral("value")).toString();
    EXPECT_EQ(values, (QStringList{"not_what_i_wanted", "incorrect", "misunderstood", "missing_info", "detail_level",
                                   "something_else"}));
}

TEST(ReactionBar, ThePopoverOpensAboveTheThumbDownButtonInsideTheOverlay)
{
    const QSizeF overlay(1000, 800);
    const struct
    {
        QRectF button;
        bool rightToLeft;
        QRectF distances;
    } cases[] = {
        {{100, 500, 32, 32}, false, {100, 492, 580, 0}},
        {{600, 500, 32, 32}, true, {312, 492, 368, 0}},
        {{2, 500, 32, 32}, false, {8, 492, 672, 0}},
        {{950, 500, 32, 32}, false, {672, 492, 8, 0}},
        {{100, 500, 32, 32}, true, {8, 492, 672, 0}},
        {{}, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VarnelReactionBarState::abovePosition(c.button, overlay, c.rightToLeft), c.distances)
            << c.button.x() << (c.rightToLeft ? " rtl" : " ltr");
    // An overlay narrower than the popover keeps it 8 from the start.
    EXPECT_EQ(VarnelReactionBarState::abovePosition({100, 50, 32, 32}, {300, 400}, false).x(), 8);
}

const char* kBarQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant
Window {
    width: 560
    height: 800
    visible: true
    color: Theme.colors.pageBackground
    property var ratings: []
    VarnelReactionBar {
        objectName: "bar"
        x: 40
        y: 700
        rating: ""
        onRated: function (up, reason, text) {
            ratings = ratings.concat([up ? "up" : "down:" + reason + ":" + text])
            rating = up ? "up" : "down"
        }
    }
}
)";

TEST(ReactionBarView, UpTwiceRatesOnceAndADismissedPopoverRatesNothing)
{
    ::pellum::test::ScopedTheme theme;
    QQmlEngine engine;
    std::string error;
    std::unique_ptr<QObject> root = makeViewWindow(engine, theme, kBarQml, error);
    ASSERT_TRUE(root) << error;
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QQuickItem* content = window->contentItem();
    const auto ratings = [&] { return root->property("ratings").toStringList(); };
    const auto shown = [&](const char* name) {
        QQuickItem* item = findItem(content, QString::fromLatin1(name));
        return item && item->isVisible() && item->opacity() > 0.99;
    };
    ASSERT_TRUE(spinUntil([&] { return shown("assistantRateUp"); }));

    // The thumbs read by what they rate (the bar's texts are its keys here).
    for (const auto& [item, name] : {std::pair{"assistantRateUp", "a11y.good_answer"}, std::pair{"assistantRateDown", "a11y.bad_answer"}}) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(findItem(content, QString::fromLatin1(item)));
        ASSERT_TRUE(node) << item;
        EXPECT_EQ(node->text(QAccessible::Name), QString::fromLatin1(name)) << item;
    }
    ::pellum::test::clickCentre(window, findItem(content, QStringLiteral("assistantRateUp")));
    ASSERT_TRUE(spinUntil([&] { return shown("assistantRatingThanks"); }));
    EXPECT_EQ(ratings(), QStringList{"up"});
    auto* state = findItem(content, QStringLiteral("bar"))->property("reactions").value<VarnelReactionBarState*>();
    ASSERT_TRUE(state);
    state->thumbsUp();
    EXPECT_EQ(ratings(), QStringList{"up"}) << "the second thumb up rates nothing";

    // Thumb down opens the form above the button; a tap outside it dismisses it.
    ASSERT_TRUE(spinUntil([&] { return !shown("assistantRatingThanks") && shown("assistantRateDown"); }, std::chrono::milliseconds(4000)));
    QQuickItem* down = findItem(content, QStringLiteral("assistantRateDown"));
    ::pellum::test::clickCentre(window, down);
    ASSERT_TRUE(spinUntil([&] { return findItem(content, QStringLiteral("varnelFeedbackForm")) != nullptr; }));
    QQuickItem* panel = findItem(content, QStringLiteral("popoverPanel"));
    ASSERT_TRUE(panel);
    const QPointF buttonTop = down->mapToScene(QPointF(0, 0));
    ASSERT_TRUE(spinUntil([&] { return panel->height() > 0; }));
    // The panel's place in the overlay (which covers the window), before its opening scale.
    EXPECT_NEAR(panel->x(), buttonTop.x(), 0.5) << "aligned with the button's start edge";
    EXPECT_NEAR(panel->y() + panel->height(), buttonTop.y() - 8, 0.5) << "8 above the button";
    EXPECT_EQ(panel->width(), 320);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(spinUntil([&] { return findItem(content, QStringLiteral("varnelFeedbackForm")) == nullptr; }));
    settle();
    EXPECT_EQ(ratings(), QStringList{"up"}) << "a dismissed popover rates nothing";

    // Thumb down, something else, a text, submit.
    ::pellum::test::clickCentre(window, down);
    ASSERT_TRUE(spinUntil([&] { return findItem(content, QStringLiteral("varnelFeedbackForm")) != nullptr; }));
    QQuickItem* submit = findItem(content, QStringLiteral("varnelFeedbackSubmit"));
    ASSERT_TRUE(submit);
    ::pellum::test::clickCentre(window, submit);
    settle();
    EXPECT_EQ(ratings(), QStringList{"up"}) << "no reason chosen: nothing to submit";
    ASSERT_TRUE(findItem(content, QStringLiteral("varnelFeedbackForm")));
    ::pellum::test::clickCentre(window, findItem(content, QStringLiteral("varnelFeedbackReason_something_else")));
    QQuickItem* other = findItem(content, QStringLiteral("varnelFeedbackOther"));
    ASSERT_TRUE(spinUntil([&] { return other && other->isVisible(); }));
    other->setProperty("text", QStringLiteral("  The totals are wrong  "));
    ::pellum::test::clickCentre(window, submit);
    ASSERT_TRUE(spinUntil([&] { return ratings().size() == 2; }));
    EXPECT_EQ(ratings().back(), QStringLiteral("down:something_else:The totals are wrong"));
}

} // namespace reaction_bar_test
} // namespace pellum::assistant::test
