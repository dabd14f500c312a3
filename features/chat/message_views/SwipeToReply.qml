import QtQuick
import Pellum.Features.Chat

// Lets the row be dragged sideways to reply: the content follows the drag with resistance,
// the reply fires once at 56 px, and the row springs back on release. Disabled, the
// content stays put and no drag is recognised.
Item {
    id: root

    property bool enabled: true
    default property alias content: holder.data
    signal reply()

    readonly property alias swipe: swipe
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    SwipeToReplyState {
        id: swipe
        rightToLeft: root.LayoutMirroring.enabled || Qt.application.layoutDirection === Qt.RightToLeft
        onReplyRequested: root.reply()
    }

    Item {
        id: holder
        width: root.width
        height: root.height
        x: root.enabled ? swipe.translation : 0
    }

    DragHandler {
        id: drag
        enabled: root.enabled
        target: null
        yAxis.enabled: false
        onActiveChanged: {
            if (active)
                swipe.dragStart(centroid.scenePressPosition.x, centroid.scenePressPosition.y)
            else
                swipe.dragEnd()
        }
        onCentroidChanged: if (active) swipe.dragUpdate(centroid.scenePosition.x, centroid.scenePosition.y)
    }
}
