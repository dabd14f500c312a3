import QtQuick
import Pellum.Ui
import Pellum.Features.Collection

// The collection screen's side panel over the end of the screen: as wide as the screen state says
// (animated over its toggle duration, at once while dragging), with an 8-wide drag
// handle on its start edge while it can be resized and is not at full width.
Item {
    id: root
    objectName: "collectionSidePanel"

    property var screenState: null
    //! Half of the shell's assistant resize handle, by which the handle moves outward.
    property real handleShift: 4
    default property alias content: holder.data

    property real drawnWidth: screenState ? screenState.panelWidth : 0
    Behavior on drawnWidth {
        enabled: !!root.screenState && !root.screenState.dragging
        NumberAnimation { duration: root.screenState ? root.screenState.toggleDuration : 0; easing.type: Easing.OutCubic }
    }
    width: drawnWidth

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
        Behavior on color { ColorAnimation { duration: 200 } }
        Rectangle {
            width: 0.5
            height: parent.height
            color: Theme.colors.outlineVariant
        }
    }
    // Taps inside the panel never reach the main area under it.
    MouseArea {
        anchors.fill: parent
    }
    Item {
        id: holder
        anchors.fill: parent
        clip: true
    }

    Item {
        id: handle
        objectName: "panelDragHandle"
        readonly property bool rightToLeft: Qt.application.layoutDirection === Qt.RightToLeft
        x: -width / 2 - root.handleShift
        width: 8
        height: parent.height
        visible: !!root.screenState && (root.screenState.dragging
                 || (root.screenState.resizable && root.width < 0.95 * root.screenState.maximumWidth))
        Rectangle {
            anchors.centerIn: parent
            width: 2
            height: 40
            radius: 1
            color: Theme.colors.outline
            opacity: dragArea.containsMouse || dragArea.pressed ? 1 : 0
        }
        MouseArea {
            id: dragArea
            property real lastX: 0
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.SizeHorCursor
            onPressed: function (mouse) {
                lastX = mapToItem(null, mouse.x, 0).x
                root.screenState.beginDrag()
            }
            onPositionChanged: function (mouse) {
                if (!pressed)
                    return
                const x = mapToItem(null, mouse.x, 0).x
                root.screenState.dragBy(x - lastX, handle.rightToLeft)
                lastX = x
            }
            onReleased: root.screenState.endDrag()
            onCanceled: root.screenState.endDrag()
        }
    }
}
