// The pill that points to the waiting question's card: its direction from the card's
// place in the transcript, one measurement per frame however often it is asked, and the
// position that brings the card to the middle.
#include "features/assistant/state/AssistantQuestionPointer.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace pellum::assistant::test {
namespace assistant_question_pointer_test {

using Direction = AssistantQuestionPointer::Direction;
using ::pellum::test::findItem;
using ::pellum::test::settle;
using ::pellum::test::spinUntil;

// A card counts as seen when its top is no lower than 600 - 32 = 568 and its bottom is at least 32
// below the transcript's top. A top at 580 is past 568, so the pill points down; a top at 20 with
// a height of 100 ends at 120, short of 132, so it points up. The rows with 568 and 32 sit exactly
// on the limits and pin them as inclusive.
TEST(AssistantQuestionPointer, TheCardMustShow32InsideTheTranscriptToCountAsSeen)
{
    // The pill's bottom edge at 600; the transcript's top edge at 100 unless said.
    struct Case
    {
        const char* name;
        double cardTop;
        double cardHeight;
        double viewTop;
        Direction expected;
    };
    const Case cases[] = {
        {"top 100 below the pill", 700, 100, 100, Direction::down},
        {"top 20 above the pill", 580, 100, 100, Direction::down},
        {"top 32 above the pill", 568, 100, 100, Direction::none},
        {"bottom 20 below the transcript's top", 20, 100, 100, Direction::up},
        {"bottom 32 below the transcript's top", 32, 100, 100, Direction::none},
        {"top 50 above the pill, bottom 50 below the top of a transcript at 500", 550, 100, 500, Direction::none},
        {"a tall card from above the transcript to below the pill", -200, 1000, 100, Direction::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AssistantQuestionPointer::directionOf(600, c.cardTop, c.cardHeight, c.viewTop), c.expected);
    }
}

// A transcript 400 tall with 2,000 of content, a card 100 tall at 1,000 in it, and the pill
// just under the transcript.
const char* kSceneQml = R"(
import QtQuick
import Pellum.Features.Assistant
Window {
    width: 400
    height: 600
    visible: true
    property alias pointer: pointerState
    property alias view: list
    property alias card: card
    Flickable {
        id: list
        objectName: "list"
        width: 400
        height: 400
        contentHeight: 2000
        Rectangle { id: card; objectName: "card"; y: 1000; width: 300; height: 100 }
    }
    Item { id: pill; objectName: "pill"; y: 420; width: 100; height: 20 }
    AssistantQuestionPointer { id: pointerState; pointer: pill; view: list }
}
)";

class AssistantQuestionPointerScene : public ::testing::Test
{
protected:
    // A failed ASSERT_ here leaves SetUp, and GoogleTest then skips the test body, so no test runs
    // with a null pointer or before the window is exposed. The root is checked before its
    // properties are read, because it is null when the QML does not load.
    void SetUp() override
    {
        component = std::make_unique<QQmlComponent>(&engine);
        component->setData(kSceneQml, QUrl(QStringLiteral("qrc:/assistant-pointer-test.qml")));
        root.reset(component->create());
        ASSERT_TRUE(root) << component->errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        pointer = qvariant_cast<AssistantQuestionPointer*>(root->property("pointer"));
        view = qvariant_cast<QQuickItem*>(root->property("view"));
        card = qvariant_cast<QQuickItem*>(root->property("card"));
        ASSERT_TRUE(pointer && view && card);
        ASSERT_TRUE(spinUntil([&] { return window->isExposed(); }));
    }
    void TearDown() override { settle(); }

    //! Asks again and waits for the measurement.
    QString measured()
    {
        // The count is read before check(), so the wait ends on a measurement made after this
        // point. The wait is an EXPECT_ because the ASSERT_ macros do not compile in a function
        // that returns a value.
        const int before = pointer->measurements();
        pointer->check();
        EXPECT_TRUE(spinUntil([&] { return pointer->measurements() > before; }));
        return pointer->direction();
    }

    // Members are destroyed in reverse order: the objects under root go first, then the component,
    // then the engine they need. The raw pointers below are borrowed from root's tree and own
    // nothing.
    QQmlEngine engine;
    std::unique_ptr<QQmlComponent> component;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    AssistantQuestionPointer* pointer = nullptr;
    QQuickItem* view = nullptr;
    QQuickItem* card = nullptr;
};

TEST_F(AssistantQuestionPointerScene, PointsToTheCardWhereverItIsAndHidesWhileItShowsOrNothingWaits)
{
    EXPECT_EQ(measured(), QString()) << "nothing waits";
    pointer->setActive(true);
    EXPECT_EQ(measured(), QStringLiteral("down")) << "no card registered: it is built at the end";
    pointer->registerCard(card);
    EXPECT_EQ(measured(), QStringLiteral("down")) << "the card lies below the transcript";
    // At 700 the card spans 300 to 400 in the window. The pill ends at 440, so the card's top may
    // be as low as 408, and the card shows. At 1600 the card ends at -500, above the transcript.
    view->setProperty("contentY", 700);
    EXPECT_EQ(measured(), QString()) << "the card shows";
    view->setProperty("contentY", 1600);
    EXPECT_EQ(measured(), QStringLiteral("up"));
    pointer->setActive(false);
    EXPECT_EQ(measured(), QString()) << "a turn runs";
    pointer->setActive(true);
    pointer->unregisterCard(card);
    EXPECT_EQ(measured(), QStringLiteral("down"));
}

TEST_F(AssistantQuestionPointerScene, FiftyScrollEventsInOneFrameMeasureOnce)
{
    pointer->setActive(true);
    pointer->registerCard(card);
    // Uses up the measurement that the two calls above may have asked for, so the count taken next
    // is not raised by them.
    measured();
    const int before = pointer->measurements();
    for (int i = 0; i < 50; ++i) {
        view->setProperty("contentY", 10 * i);
        pointer->check();
    }
    ASSERT_TRUE(spinUntil([&] { return pointer->measurements() > before; }));
    // Gives a surplus second measurement time to arrive; without it the exact count below could
    // pass too early.
    settle();
    EXPECT_EQ(pointer->measurements(), before + 1);
}

TEST_F(AssistantQuestionPointerScene, TheRevealPositionCentresTheCardWithinTheContent)
{
    EXPECT_EQ(pointer->revealPosition(), -1) << "no card: the caller scrolls to the end";
    pointer->registerCard(card);
    // The card's middle (1,050) in the middle of the 400 tall transcript.
    EXPECT_EQ(pointer->revealPosition(), 850);
    // The card's middle is now at 2,000, which asks for 2,000 - 200 = 1,800. The furthest scroll
    // is 2,000 - 400 = 1,600, so the position stops there.
    card->setY(1950);
    EXPECT_EQ(pointer->revealPosition(), 1600) << "no further than the content's end";
}

} // namespace assistant_question_pointer_test
} // namespace pellum::assistant::test
