import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Pellum.Ui

TestCase {
    name: "HoverCard"
    when: windowShown

    Component {
        id: cardWindow
        Window {
            property alias chip: chip
            property alias row: row
            visible: true
            width: 800
            height: 600
            color: "#ff00ff"
            Component {
                id: details
                Column {
                    property var handle: null
                    Rectangle { width: 280; height: parent && parent.tall ? 900 : 60; color: "teal" }
                }
            }
            HoverCardAnchor {
                id: chip
                x: 20; y: 20; width: 120; height: 30
                placement: HoverCardLayout.Below
                card: details
                Rectangle { anchors.fill: parent; color: "gold" }
            }
            HoverCardAnchor {
                id: row
                x: 700; y: 300; width: 90; height: 40
                placement: HoverCardLayout.Side
                pinOnTap: true
                card: details
                Rectangle { anchors.fill: parent; color: "pink" }
            }
        }
    }

    // A drawn pixel against the colour it should have.
    function near(drawn, wanted, what) {
        verify(Math.abs(drawn.r - wanted.r) < 0.06 && Math.abs(drawn.g - wanted.g) < 0.06
               && Math.abs(drawn.b - wanted.b) < 0.06, what + ": drawn " + drawn + ", wanted " + wanted)
    }

    // Also where there are no shaders (the software scene graph, as here offscreen): the
    // card is wider than its content, so its surface shows at the end.
    function test_theCardDrawsItsSurface() {
        const w = createTemporaryObject(cardWindow, null)
        waitForRendering(w.contentItem)
        mouseMove(w.chip, 5, 5)
        mouseMove(w.chip, 10, 10)
        tryVerify(function () { return w.chip.popup.opened })
        waitForRendering(w.contentItem)
        // The window's picture: a grab of an item crops by its place in its parent.
        const background = w.chip.popup.background
        const at = background.mapToItem(null, background.width - 8, 30)
        near(grabImage(w.contentItem).pixel(at.x, at.y), Theme.colors.surfaceContainer, "the card")
    }

    function test_restOpensBelowAndLeavingCloses() {
        const w = createTemporaryObject(cardWindow, null)
        waitForRendering(w.contentItem)
        mouseMove(w.chip, 5, 5)
        mouseMove(w.chip, 10, 10)
        tryVerify(function () { return w.chip.popup.opened })
        const p = w.chip.popup.background.mapToItem(null, 0, 0)
        compare(Math.round(p.x), 20)
        compare(Math.round(p.y), 20 + 30 + 4)
        compare(w.chip.popup.width, 300)
        mouseMove(w.chip, 500, 500)
        tryVerify(function () { return !w.chip.popup.visible })
    }

    function test_sideNearTheRightEdgeOpensOnTheLeftAndTapPins() {
        const w = createTemporaryObject(cardWindow, null)
        mouseClick(w.row, 10, 10)
        verify(w.row.hoverState.pinned)
        tryVerify(function () { return w.row.popup.opened })
        const p = w.row.popup.background.mapToItem(null, 0, 0)
        compare(Math.round(p.x), 700 - 8 - 300)
        compare(Math.round(p.y), 300)
        // Pinned: leaving does not close it, hovering the chip opens nothing.
        mouseMove(w.chip, 10, 10)
        wait(600)
        verify(w.row.popup.visible)
        verify(!w.chip.popup.visible)
        // A press outside anchor and card unpins and closes, and reaches nothing that blocks.
        mousePress(w.contentItem, 300, 550)
        mouseRelease(w.contentItem, 300, 550)
        tryVerify(function () { return !w.row.popup.visible })
        verify(!w.row.hoverState.pinned)
    }
}
