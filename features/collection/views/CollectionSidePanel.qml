import QtQuick
import Pellum.Ui
import Pellum.Features.Collection

// The panel at the end side of the collection screen: its width is shared with the host
// through `sharedWidth`; the handle on its leading edge resizes it, and a drag to 95 % of
// the available width snaps it to full width.
Item {
    id: root

    default property alias content: surface.data
    property PanelWidth sharedWidth: null
    property bool resizable: false
    property real minWidth: 0
    property real maxWidth: 0
    // Negative: none.
    property real fixedWidth: -1
    property int duration: 0
    readonly property bool dragging: state.dragging

    // Each new width while dragging; undefined when the drag reached full width.
    signal widthDragged(var width)

    width: state.shownWidth
    height: parent ? parent.height : 0

    Behavior on width {
        enabled: !state.dragging && root.duration > 0
        NumberAnimation { duration: root.duration; easing.type: Easing.OutCubic }
    }

    CollectionSidePanelState {
        id: state
        width: root.sharedWidth
        resizable: root.resizable
        minWidth: root.minWidth
        maxWidth: root.maxWidth
        fixedWidth: root.fixedWidth
        rightToLeft: root.LayoutMirroring.enabled
        onWidthDragged: w => root.widthDragged(w)
    }

    Rectangle {
        id: surface
        anchors.fill: parent
        clip: true
        color: Theme.colors.surfaceContainerLow
        border.width: 1
        border.color: Theme.colors.outlineVariant
    }

    Item {
        id: handle
        objectName: "sidePanelHandle"
        visible: state.handleVisible
        // The shell's 8-unit resize strip, centred on the leading edge.
        width: Theme.spaceS
        height: parent.height
        x: root.LayoutMirroring.enabled ? parent.width - width / 2 : -width / 2
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.SizeHorCursor
            property real lastX: 0
            onPressed: mouse => {
                lastX = mapToItem(null, mouse.x, 0).x
                state.dragStarted()
            }
            onPositionChanged: mouse => {
                const x = mapToItem(null, mouse.x, 0).x
                state.dragMoved(x - lastX)
                lastX = x
            }
            onReleased: state.dragEnded()
            onCanceled: state.dragEnded()
        }
    }
}
