import QtQuick
import Pellum.Ui
import Pellum.Features.AutopilotTabs

// The flash over a card the page was opened for: three pulses of the primary colour up to
// 8 % opacity, each 450 ms up and 450 ms down. It runs after the first frame when the card
// is made highlighted, and from the start again when `highlighted` turns on later. It
// takes no taps.
Rectangle {
    id: root

    property bool highlighted: false
    readonly property bool flashing: pulses.running
    property bool completed: false

    function flash() {
        pulses.stop()
        opacity = 0
        pulses.start()
    }

    anchors.fill: parent
    color: Theme.colors.primary
    opacity: 0
    visible: opacity > 0.001
    radius: parent && parent.radius !== undefined ? parent.radius : 0

    onHighlightedChanged: if (completed && highlighted) flash()
    Component.onCompleted: {
        completed = true
        if (highlighted)
            Qt.callLater(flash)
    }

    SequentialAnimation {
        id: pulses
        loops: 3
        NumberAnimation { target: root; property: "opacity"; from: 0; to: 0.08; duration: 450; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "opacity"; from: 0.08; to: 0; duration: 450; easing.type: Easing.InOutQuad }
    }
}
