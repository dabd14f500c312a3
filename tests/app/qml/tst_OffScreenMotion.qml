import QtQuick
import QtTest
import Pellum.Ui
import Pellum.Features.Assistant

// The assistant's mascot and another conversation's fill ring move only while they are on
// screen: a hidden mascot takes a new colour at once, and the ring stops turning while its
// window is minimised.
Item {
    id: root
    width: 400
    height: 300

    Component {
        id: windowComponent
        Window {
            width: 300
            height: 200
            visible: true
            property alias holder: holder
            Item { id: holder; anchors.fill: parent }
        }
    }
    Component { id: buddyComponent; VarnelBuddy {} }
    Component { id: pillComponent; VarnelFillElsewherePill { size: 32 } }
    Component {
        id: spinningHost
        QtObject {
            property bool hasUserMessages: true
            property QtObject fillElsewhere: QtObject {
                property bool hasCard: true
                property bool done: false
                property bool spinning: true
                property real ring: 0
                property string tooltip: ""
            }
            function t(key) { return key }
        }
    }

    TestCase {
        name: "OffScreenMotion"
        when: windowShown

        function test_aHiddenMascotTakesANewColourAtOnce() {
            const window = createTemporaryObject(windowComponent, root)
            const buddy = createTemporaryObject(buddyComponent, window.holder, { tint: "#ff0000" })
            tryCompare(buddy, "color", Qt.color("#ff0000"))
            buddy.tint = "#0000ff"
            verify(!Qt.colorEqual(buddy.color, "#0000ff"), "on screen, the colour moves over 300 ms")
            tryCompare(buddy, "color", Qt.color("#0000ff"))
            window.holder.visible = false
            buddy.tint = "#00ff00"
            verify(Qt.colorEqual(buddy.color, "#00ff00"), "hidden, it takes the colour at once")
        }

        function test_theRingStopsTurningWhileItsWindowIsMinimised() {
            const window = createTemporaryObject(windowComponent, root)
            const host = createTemporaryObject(spinningHost, root)
            const pill = createTemporaryObject(pillComponent, window.holder, { host: host })
            const ring = findChild(pill, "varnelFillElsewhereRing")
            tryVerify(function () { return ring.turning }, 2000, "turns on screen")
            window.visibility = Window.Minimized
            tryVerify(function () { return !ring.turning }, 2000, "still while the window is minimised")
            window.visibility = Window.Windowed
            tryVerify(function () { return ring.turning }, 2000, "turns again when the window is back")
            window.holder.visible = false
            verify(!ring.turning, "still while hidden")
        }
    }
}
