import QtQuick
import Pellum.Ui
import Pellum.Features.Collection

// The table's own horizontal scroll bar: a thumb sized by the viewport's share, dragged or
// jumped to a press, mirrored in right-to-left text.
Item {
    id: root

    property Flickable flickable: null
    readonly property bool rtl: Qt.application.layoutDirection === Qt.RightToLeft
    readonly property real extent: flickable ? Math.max(0, flickable.contentWidth - flickable.width) : 0
    readonly property var thumb: TableScrollBarMath.thumb(width, flickable ? flickable.width : 0, extent,
                                                          flickable ? flickable.contentX : 0, rtl)
    property bool dragging: false

    height: 8
    visible: thumb.visible

    HoverHandler { id: hover }

    Rectangle {
        x: root.thumb.start
        y: 1
        width: root.thumb.length
        height: root.height - 2
        radius: 3
        color: Qt.alpha(Theme.colors.onSurface, root.dragging ? 0.65 : hover.hovered ? 0.5 : 0.35)
    }
    MouseArea {
        anchors.fill: parent
        property real lastX: 0
        onPressed: function (mouse) {
            lastX = mouse.x
            const jump = TableScrollBarMath.pressed(mouse.x, root.thumb, root.extent, root.rtl)
            if (jump >= 0)
                root.flickable.contentX = jump
            else
                root.dragging = true
        }
        onPositionChanged: function (mouse) {
            if (!root.dragging)
                return
            root.flickable.contentX = TableScrollBarMath.dragged(root.flickable.contentX, mouse.x - lastX,
                                                                 root.extent, root.thumb.travel, root.rtl)
            lastX = mouse.x
        }
        onReleased: root.dragging = false
        onCanceled: root.dragging = false
    }
}
