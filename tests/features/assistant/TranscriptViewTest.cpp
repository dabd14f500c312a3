// The transcript drawn over its host: how far apart the views of a list of outcomes stand,
// and which scrolls let go of a question held in view while its answer streams.
#include "features/assistant/AssistantHost.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/dorvik/varnel/models/CollectionPlan.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"
#include "tests/features/assistant/HostWindow.h"
#include "tests/features/assistant/LongConversation.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtGui/QWheelEvent>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <optional>

namespace pellum::assistant::test {
namespace transcript_view_test {

using namespace dorvik;
using namespace dorvik::varnel;

using ::pellum::test::findItem;
using ::pellum::test::settle;
using ::pellum::test::spinUntil;

//! The visible item named \a name under \a root whose `text` is \a text (any, when empty).
QQuickItem* shownWithText(QQuickItem* root, const QString& name, const QString& text)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name && (text.isEmpty() || root->property("text").toString() == text))
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = shownWithText(child, name, text))
            return found;
    return nullptr;
}

//! Puts a question of the user and the organise call that answered with \a outcome into the
//! conversation.
void answerWith(const ConversationPtr& conversation, std::any outcome)
{
    conversation->addMessage(DorvikLlmMessage::user("<user_message>organise my chats</user_message>"));
    auto call = std::make_shared<DorvikLlmToolCall>("org-1", "organise", "{}");
    call->status = DorvikLlmToolCallStatus::success;
    call->result = std::move(outcome);
    DorvikLlmMessage::AssistantParts parts;
    parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{call});
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    conversation->addMessage(DorvikLlmMessage::tool("org-1", "Done.", DorvikLlmTool("organise", "d", {}, {})));
}

std::any said(const char* text)
{
    return VarnelSaid{QString::fromUtf8(text)};
}

//! The views of a list of outcomes stand 16 px apart, an item that shows nothing leaving no
//! room, while the rows of one item's view keep the 8 px of the transcript's rows.
TEST(TranscriptView, TheViewsOfAListOfOutcomesStandSixteenPixelsApart)
{
    struct View
    {
        const char* name;
        QString text;
        double gap;
    };
    auto plan = std::make_shared<CollectionPlan>();
    plan->collections.push_back(
        PlannedCollection(QStringLiteral("p1"), QStringLiteral("Payments"), QStringLiteral("A payment."), std::nullopt));
    VarnelUnderstanding understood;
    understood.business = QStringLiteral("Painted furniture to order");
    understood.text = QStringLiteral("You take orders for painted chairs.");
    const struct
    {
        const char* name;
        std::any outcome;
        //! The views top to bottom, and the room above each after the first.
        std::vector<View> views;
    } cases[] = {
        {"two things said", VarnelOutcomeList{said("First."), said("Second.")},
         {{"assistantReply", QStringLiteral("First."), 0}, {"assistantReply", QStringLiteral("Second."), 16}}},
        {"an item between that shows nothing", VarnelOutcomeList{said("First."), std::any(), said("Second.")},
         {{"assistantReply", QStringLiteral("First."), 0}, {"assistantReply", QStringLiteral("Second."), 16}}},
        {"a list within the list", VarnelOutcomeList{said("First."), VarnelOutcomeList{said("Second."), said("Third.")}},
         {{"assistantReply", QStringLiteral("First."), 0}, {"assistantReply", QStringLiteral("Second."), 16}, {"assistantReply", QStringLiteral("Third."), 16}}},
        {"a view of two rows", VarnelOutcomeList{said("First."), std::any(understood)},
         {{"assistantReply", QStringLiteral("First."), 0},
          {"assistantBusinessLine", *understood.business, 16},
          {"assistantReply", understood.text, 8}}},
        {"a plan without a lead text", VarnelOutcomeList{said("First."), VarnelPlanProposal{plan, std::nullopt}},
         {{"assistantReply", QStringLiteral("First."), 0}, {"assistantPlanCard", QString(), 16}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostWindow view;
        answerWith(view.controller->conversation(), c.outcome);
        ASSERT_TRUE(view.open()) << view.error;
        QQuickItem* list = findItem(view.content, QStringLiteral("assistantTranscript"));
        ASSERT_TRUE(list);
        std::optional<double> bottomBefore;
        for (const View& v : c.views) {
            QQuickItem* shown = nullptr;
            ASSERT_TRUE(spinUntil([&] { return (shown = shownWithText(list, QString::fromLatin1(v.name), v.text)) != nullptr; }))
                << qPrintable(v.text);
            settle();
            const double top = shown->mapToItem(list, QPointF()).y();
            if (bottomBefore) {
                EXPECT_NEAR(top - *bottomBefore, v.gap, 0.5) << qPrintable(v.text);
            }
            bottomBefore = top + shown->height();
        }
        ::pellum::test::saveShot(view.window, "PELLUM_SCREENSHOT_DIR",
                                 QStringLiteral("transcript-outcome-list-") + QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
    }
}

//! While a new question is held in view, scrolling a box inside its answer (a step's details
//! that scroll on their own) by wheel or drag keeps the hold; the transcript's own drag or
//! wheel lets go.
TEST(TranscriptView, OnlyTheTranscriptsOwnScrollLetsGoOfTheHeldQuestion)
{
    HostWindow view;
    addShortExchanges(view.controller->conversation(), 20);
    ASSERT_TRUE(view.open()) << view.error;
    QQuickItem* list = findItem(view.content, QStringLiteral("assistantTranscript"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(spinUntil([&] { return list->property("atYEnd").toBool() && list->property("count").toInt() == 40; }));
    auto* anchor = qvariant_cast<QObject*>(findItem(view.content, QStringLiteral("assistantView"))->property("anchor"));
    ASSERT_TRUE(anchor);
    const auto state = [anchor] { return anchor->property("state").toString(); };

    view.host.send(QStringLiteral("Which chats did you read?"));
    ASSERT_TRUE(spinUntil([&] { return view.h.calls.size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return state() == QLatin1String("holding"); }, std::chrono::milliseconds(3000)));

    // The answer streams: a step whose reasoning is long, opened, and the words after it.
    QString reasoning;
    for (int i = 0; i < 30; ++i)
        reasoning += QStringLiteral("Chat %1 talks about the orders of the week, so it is read in full. ").arg(i);
    auto call = std::make_shared<DorvikLlmToolCall>("read-1", "read_chat", "{}");
    call->status = DorvikLlmToolCallStatus::success;
    DorvikLlmMessage::AssistantParts working;
    working.reasoning = reasoning.toStdString();
    working.toolCalls = std::make_shared<ToolCallList>(ToolCallList{call});
    const ConversationPtr turn = view.h.calls[0]->conversation;
    turn->addMessage(DorvikLlmMessage::assistant(std::move(working)));
    turn->addMessage(DorvikLlmMessage::tool("read-1", "Read.", DorvikLlmTool("read_chat", "d", {}, {})));
    DorvikLlmMessage::AssistantParts answer;
    answer.content = "I read the chats of the week.";
    turn->addMessage(DorvikLlmMessage::assistant(std::move(answer)));
    view.h.calls[0]->onStep();
    view.host.transcript()->toggleExpanded(QStringLiteral("read-1"));
    QQuickItem* details = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        details = ::pellum::test::findVisibleItem(view.content, QStringLiteral("varnelStepDetailScroll"));
        return details && details->property("interactive").toBool();
    })) << "the step's details scroll on their own";
    settle();
    ASSERT_EQ(state().toStdString(), "holding");

    // Where the hold keeps the question.
    const double held = newestBubbleTop(list);
    ASSERT_GE(held, 0);
    const auto wheelAt = [&](QQuickItem* over, QPointF at, int dy) {
        const QPoint point = over->mapToScene(at).toPoint();
        QWheelEvent wheel(point, view.window->mapToGlobal(point), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.window, &wheel);
    };
    // A drag of 120 px, up (\a dy -10) or down (10).
    const auto drag = [&](QQuickItem* over, QPointF from, int dy) {
        QPoint point = over->mapToScene(from).toPoint();
        QTest::mousePress(view.window, Qt::LeftButton, {}, point);
        for (int step = 0; step < 12; ++step) {
            point.ry() += dy;
            QTest::mouseMove(view.window, point, 8);
        }
        QTest::mouseRelease(view.window, Qt::LeftButton, {}, point, 8);
    };

    // Inside the details: they move, the question stays held where it rests.
    const QPointF middle(details->width() / 2, details->height() / 2);
    const struct
    {
        const char* how;
        std::function<void()> scroll;
    } nested[] = {
        {"a wheel over the details", [&] { wheelAt(details, middle, -120); }},
        {"a drag inside the details", [&] { drag(details, middle, -10); }},
    };
    for (const auto& n : nested) {
        SCOPED_TRACE(n.how);
        const double before = details->property("contentY").toDouble();
        n.scroll();
        EXPECT_TRUE(spinUntil([&] { return details->property("contentY").toDouble() > before + 1; }))
            << "the details scrolled";
        ASSERT_TRUE(spinUntil([&] { return !details->property("moving").toBool(); }));
        settle();
        EXPECT_EQ(state().toStdString(), "holding");
        EXPECT_NEAR(newestBubbleTop(list), held, 1.5) << "the question stays where it rests";
    }

    // The transcript's own scroll back, beside the held bubble, lets go (held, the list is at
    // its end); the next question is held again.
    const auto besideTheBubble = [&] { return QPointF(16, newestBubbleTop(list) + 4); };
    const struct
    {
        const char* how;
        std::function<void()> scroll;
    } own[] = {
        // The wheel first: a wheel event made here has no time of its own, which a list that
        // took the test's mouse events before takes for one too early to scroll by.
        {"a wheel over the transcript", [&] { wheelAt(list, besideTheBubble(), 120); }},
        {"a drag of the transcript", [&] { drag(list, besideTheBubble(), 10); }},
    };
    std::size_t asked = 0;
    for (const auto& o : own) {
        SCOPED_TRACE(o.how);
        if (state() != QLatin1String("holding")) {
            view.h.calls[asked++]->answer("Done.");
            ASSERT_TRUE(spinUntil([&] { return !view.host.running(); }));
            view.host.send(QStringLiteral("And the week before?"));
            ASSERT_TRUE(spinUntil([&] { return view.h.calls.size() == asked + 1; }));
            ASSERT_TRUE(spinUntil([&] { return state() == QLatin1String("holding"); }, std::chrono::milliseconds(3000)));
            // Sent while the scroll before still coasted: the question rests where the first did.
            ASSERT_TRUE(spinUntil([&] { return !list->property("moving").toBool(); }));
            EXPECT_NEAR(newestBubbleTop(list), held, 1.5);
        }
        o.scroll();
        EXPECT_TRUE(spinUntil([&] { return state() == QLatin1String("idle"); }));
    }
    view.h.calls[asked]->answer("Done.");
    settle();
}

//! A long transcript shown at its end settles there: once its rows far above the view have
//! their estimated heights, the list neither moves nor draws while nobody does anything.
TEST(TranscriptView, ALongTranscriptAtItsEndSettles)
{
    // The input box's caret blinks at the platform's rate; the count is of everything else.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flashTime = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);
    const auto blinkAgain = qScopeGuard([hints, flashTime] { hints->setCursorFlashTime(flashTime); });
    HostWindow view;
    fillConversation(view.controller->conversation(), 300);
    ASSERT_TRUE(view.open()) << view.error;
    QQuickItem* list = findItem(view.content, QStringLiteral("assistantTranscript"));
    ASSERT_NE(list, nullptr);
    auto* rows = qvariant_cast<QQuickItem*>(list->property("contentItem"));
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(spinUntil([&] { return shownWithText(view.content, QStringLiteral("assistantReply"), {}) != nullptr; }));
    int jumps = 0;
    QObject::connect(rows, &QQuickItem::yChanged, rows, [&] { ++jumps; });
    EXPECT_TRUE(::pellum::test::settles(view.window)) << jumps << " moves of the rows";
    EXPECT_TRUE(list->property("atYEnd").toBool());
    jumps = 0;
    EXPECT_EQ(::pellum::test::framesDrawnIn(view.window, std::chrono::milliseconds(400)), 0);
    EXPECT_EQ(jumps, 0);
}

} // namespace transcript_view_test
} // namespace pellum::assistant::test
