// The habit probe: long presses, right clicks and short taps, the movement tolerance, a
// cancelled press, and that the probe's children still get every press.
#include "features/chat/presentation/HabitProbe.h"

#include "core/ui/QmlProgramObjects.h"
#include "features/chat/presentation/ChatUsage.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace pellum::chat {
namespace {

// Googletest builds a new fixture object for each test, so the recorder starts out empty there and
// counts cannot leak from one test into the next; within a test, clear() separates the steps.
class HabitProbeTest : public ::testing::Test
{
protected:
    std::shared_ptr<RecordingChatUsage> usage = std::make_shared<RecordingChatUsage>();
};

TEST_F(HabitProbeTest, PressesCountByModeTimeAndMovement)
{
    struct Case
    {
        const char* name;
        bool longPressMode;
        std::uint64_t heldMs;
        double moved;
        bool counts;
    };
    // Both limits are tried from both sides. 500 ms divides a tap from a long press, so 499 counts
    // in tap mode and 500 in long press mode; a movement of 17 still counts in either mode, 18
    // does not.
    const Case cases[] = {
        {"499 ms is a tap", false, 499, 0, true},
        {"499 ms is no long press", true, 499, 0, false},
        {"500 ms is a long press", true, 500, 0, true},
        {"500 ms is no tap", false, 500, 0, false},
        {"moved 17", true, 800, 17, true},
        {"moved 18", true, 800, 18, false},
        {"tap moved 17", false, 100, 17, true},
        {"tap moved 18", false, 100, 18, false},
    };
    for (const auto& c : cases) {
        usage->clear();
        HabitProbe probe(*usage);
        probe.setLongPress(c.longPressMode);
        // Times are plain arguments, so the test does not wait: a hold of 499 runs from 1000 to
        // 1499.
        probe.pointerDown({10, 10}, 1000, false);
        probe.pointerUp({10 + c.moved, 10}, 1000 + c.heldMs);
        // No event name is set here, so a tap too is counted under the default name.
        EXPECT_EQ(usage->lines(), c.counts ? QStringList{QStringLiteral("count chatLongPress 1")} : QStringList())
            << c.name;
    }
}

TEST_F(HabitProbeTest, ARightClickCountsAtOnceInLongPressModeOnly)
{
    HabitProbe longPress(*usage);
    // The probe starts in long press mode without being told, and the count is there before any
    // release.
    longPress.pointerDown({0, 0}, 0, true);
    EXPECT_EQ(usage->lines(), QStringList{QStringLiteral("count chatLongPress 1")});
    usage->clear();
    HabitProbe tap(*usage);
    tap.setLongPress(false);
    tap.setEventName(QStringLiteral("chatHeaderTap"));
    // Held 10 ms without moving, this press would pass as a tap but for its right button.
    tap.pointerDown({0, 0}, 0, true);
    tap.pointerUp({0, 0}, 10);
    EXPECT_TRUE(usage->lines().isEmpty());
}

TEST_F(HabitProbeTest, ACancelledPressCountsNothing)
{
    HabitProbe probe(*usage);
    probe.pointerDown({0, 0}, 0, false);
    probe.pointerCancel();
    // Held 900 ms in place, this would count as a long press had the cancel not ended the press.
    probe.pointerUp({0, 0}, 900);
    EXPECT_TRUE(usage->lines().isEmpty());
}

TEST_F(HabitProbeTest, TheChildStillGetsThePress)
{
    qmlRegisterType<HabitProbe>("ProbeTest", 1, 0, "WhatsAppHabitProbe");
    QQuickView view;
    // parent.parent leads from the MouseArea through the probe to the root item, which holds
    // clicks.
    QByteArray qml = "import QtQuick\nimport ProbeTest\nItem { width: 100; height: 100\n"
                     "property int clicks: 0\n"
                     "WhatsAppHabitProbe { objectName: 'probe'; anchors.fill: parent\n"
                     "  MouseArea { anchors.fill: parent; acceptedButtons: Qt.LeftButton | Qt.RightButton\n"
                     "    onClicked: parent.parent.clicks++ } } }";
    // The probe QML makes counts to the usage its engine was given.
    ui::QmlProgramObjects::provide<ChatUsage>(*view.engine(), usage.get());
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl());
    // Declared after the view, root is destroyed before the view and its engine.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << qPrintable(component.errorString());
    auto* item = qobject_cast<QQuickItem*>(root.get());
    // Without a parent in the window's scene the item would get no mouse events.
    item->setParentItem(view.contentItem());
    view.resize(100, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(50, 50));
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 50));
    // Waits 600 ms before releasing, past the 500 ms limit; the move of 2 stays within the
    // tolerance.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(52, 50), 600);
    EXPECT_EQ(root->property("clicks").toInt(), 2);
    EXPECT_EQ(usage->lines(), (QStringList{QStringLiteral("count chatLongPress 1"), QStringLiteral("count chatLongPress 1")}));
}

} // namespace
} // namespace pellum::chat
