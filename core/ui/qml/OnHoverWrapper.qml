import QtQuick
import Pellum.Ui

// Tells its content whether the pointer is over it. On lg and wider windows it tracks the
// pointer and leaves "hovered" only 120 ms after the pointer left, so hover-only controls
// do not flicker across small gaps; on smaller windows it always reports hovered.
Item {
    id: root

    default property alias content: holder.data
    readonly property bool tracking: Responsive.isAtLeast
    readonly property bool hovered: tracking ? d.hovered : true

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    QtObject {
        id: d
        property bool hovered: false
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    HoverHandler {
        enabled: root.tracking
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: {
            exitTimer.stop()
            if (hovered)
                d.hovered = true
            else
                exitTimer.start()
        }
    }

    Timer {
        id: exitTimer
        interval: Theme.metrics.hoverExitDelayMs
        onTriggered: d.hovered = false
    }
}
