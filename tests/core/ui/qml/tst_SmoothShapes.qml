import QtQuick
import QtTest
import Pellum.Ui

// The smooth-cornered fill and clip draw with whichever scene graph runs; the tests run on
// the software one, which draws neither custom geometry nor shader effects.
Item {
    id: root
    width: 200
    height: 200

TestCase {
    name: "SmoothShapes"
    when: windowShown

    Component {
        id: rectComponent
        Rectangle {
            width: 120; height: 80
            color: "white"
            property alias shape: shape
            SmoothRect {
                id: shape
                anchors.fill: parent
                radius: 30
                color: "#d94f3d"
                borderColor: "#3d8fd9"
                borderWidth: 6
            }
        }
    }

    Component {
        id: clipComponent
        Rectangle {
            width: 120; height: 80
            color: "white"
            ClipSmoothRect {
                anchors.fill: parent
                radius: 30
                Rectangle { anchors.fill: parent; color: "#4fb05a" }
            }
        }
    }

    Component {
        id: dashedComponent
        Rectangle {
            width: 120; height: 80
            color: "white"
            property alias inner: inner
            DashedBorderContainer {
                anchors.fill: parent
                radius: 30
                Rectangle { id: inner; anchors.fill: parent; color: "#4fb05a" }
            }
        }
    }

    function near(drawn, wanted, what) {
        verify(Math.abs(drawn.r - wanted.r) < 0.06 && Math.abs(drawn.g - wanted.g) < 0.06
               && Math.abs(drawn.b - wanted.b) < 0.06, what + ": drawn " + drawn + ", wanted " + wanted)
    }

    function test_fillBorderAndCorner() {
        const holder = createTemporaryObject(rectComponent, root)
        waitForRendering(holder)
        const image = grabImage(holder)
        near(image.pixel(60, 40), Qt.color("#d94f3d"), "fill")
        near(image.pixel(60, 2), Qt.color("#3d8fd9"), "border along the top")
        near(image.pixel(2, 40), Qt.color("#3d8fd9"), "border along the start")
        near(image.pixel(1, 1), Qt.color("white"), "outside the corner")
    }

    function test_transparentFillLeavesTheInsideBorderOnly() {
        const holder = createTemporaryObject(rectComponent, root)
        holder.shape.color = "transparent"
        waitForRendering(holder)
        const image = grabImage(holder)
        near(image.pixel(60, 40), Qt.color("white"), "inside")
        near(image.pixel(60, 2), Qt.color("#3d8fd9"), "border")
    }

    // The drop zone's content goes through the clip, and shows.
    function test_dropZoneContentIsClipped() {
        const holder = createTemporaryObject(dashedComponent, root)
        waitForRendering(holder)
        verify(holder.inner.parent.clip)
        near(grabImage(holder).pixel(60, 40), Qt.color("#4fb05a"), "content")
    }

    function test_clippedContentShows() {
        const holder = createTemporaryObject(clipComponent, root)
        waitForRendering(holder)
        const image = grabImage(holder)
        near(image.pixel(60, 40), Qt.color("#4fb05a"), "content")
    }
}
}
