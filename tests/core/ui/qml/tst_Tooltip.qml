import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtTest
import Pellum.Ui

TestCase {
    name: "Tooltip"
    when: windowShown

    Component {
        id: tooltipWindow
        Window {
            readonly property var tooltip: loader.item
            property alias below: below
            property int belowPresses: 0
            visible: true
            width: 600
            height: 400
            color: "#ff00ff"
            MouseArea {
                id: below
                x: 300; y: 200; width: 100; height: 100
                onPressed: belowPresses++
            }
            readonly property Item overlay: Overlay.overlay
            readonly property alias loader: loader
            Loader {
                id: loader
                x: 20; y: 20; width: 100; height: 40
                sourceComponent: AppTooltip {
                    message: "Explains the control"
                    // The transparent part of the anchor counts too: nothing but an empty item here.
                    Item { anchors.fill: parent }
                }
            }
        }
    }

    // A drawn pixel against the colour it should have.
    function near(drawn, wanted, what) {
        verify(Math.abs(drawn.r - wanted.r) < 0.06 && Math.abs(drawn.g - wanted.g) < 0.06
               && Math.abs(drawn.b - wanted.b) < 0.06, what + ": drawn " + drawn + ", wanted " + wanted)
    }

    // Also where there are no shaders (the software scene graph, as here offscreen).
    function test_theBubbleDrawsItsSurface() {
        const w = createTemporaryObject(tooltipWindow, null)
        mouseClick(w.tooltip, 50, 20)
        tryVerify(function () { return bubbleShown(w.tooltip) })
        waitForRendering(w.contentItem)
        // The window's picture: a grab of an item crops by its place in its parent.
        const background = w.tooltip.bubble.background
        const at = background.mapToItem(null, background.width - 4, background.height / 2)
        near(grabImage(w.contentItem).pixel(at.x, at.y), Theme.colors.surface, "the bubble")
    }

    function bubbleShown(tooltip) {
        return tooltip.bubble.visible && tooltip.bubble.opacity === 1
    }

    function test_tapShowsBelowTheAnchorAndItHidesAfterFourSeconds() {
        const w = createTemporaryObject(tooltipWindow, null)
        mouseClick(w.tooltip, 50, 20)
        verify(w.tooltip.isVisible)
        tryVerify(function () { return bubbleShown(w.tooltip) })
        const pos = w.tooltip.bubble.contentItem.mapToItem(null, 0, 0)
        compare(pos.x, 20)
        compare(pos.y, 20 + 40 + 12)
        wait(3500)
        verify(w.tooltip.isVisible)
        tryVerify(function () { return !w.tooltip.isVisible }, 1500)
    }

    function test_pressElsewhereHidesAndStillReachesTheViewBelow() {
        const w = createTemporaryObject(tooltipWindow, null)
        mouseClick(w.tooltip, 10, 10)
        tryVerify(function () { return bubbleShown(w.tooltip) })
        mouseClick(w.below, 50, 50)
        compare(w.belowPresses, 1)
        tryVerify(function () { return !w.tooltip.isVisible })
    }

    function test_secondTapOnTheAnchorHidesWithoutASecondBubble() {
        const w = createTemporaryObject(tooltipWindow, null)
        mouseClick(w.tooltip, 10, 10)
        tryVerify(function () { return bubbleShown(w.tooltip) })
        mouseClick(w.tooltip, 10, 10)
        tryVerify(function () { return !w.tooltip.isVisible })
        wait(300)
        verify(!w.tooltip.bubble.visible)
    }

    function test_longMessageWrapsWithinTheMaximumWidth() {
        const w = createTemporaryObject(tooltipWindow, null)
        w.tooltip.message = "A much longer explanation than a single line of two hundred and fifty pixels can hold at this size"
        mouseClick(w.tooltip, 10, 10)
        tryVerify(function () { return bubbleShown(w.tooltip) })
        compare(w.tooltip.bubble.width, 250)
        const text = findChild(w.tooltip.bubble.contentItem, "tooltipText") || w.tooltip.bubble.contentItem
        verify(text.lineCount > 1)
    }

    function test_removingTheAnchorLeavesNoBubble() {
        const w = createTemporaryObject(tooltipWindow, null)
        mouseClick(w.tooltip, 10, 10)
        tryVerify(function () { return bubbleShown(w.tooltip) })
        verify(w.overlay.children.length > 0)
        w.loader.active = false
        tryVerify(function () { return w.tooltip === null })
        tryVerify(function () {
            for (let i = 0; i < w.overlay.children.length; ++i)
                if (w.overlay.children[i].visible)
                    return false
            return true
        }, 1000, "no bubble is left in the overlay")
    }
}
