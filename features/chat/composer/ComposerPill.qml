import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The rounded container of the text field or the voice strip: at least one control high,
// the content at the start edge, vertically centred.
Rectangle {
    id: root

    default property alias content: holder.data
    property real insetStart: 0
    property real insetEnd: 0

    implicitHeight: Math.max(ComposerMetrics.control, holder.childrenRect.height)
    radius: ComposerMetrics.pillRadius
    color: Theme.colors.surfaceContainerLow
    clip: true
    Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 200 } }

    Item {
        id: holder
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: root.insetStart
        anchors.rightMargin: root.insetEnd
        anchors.verticalCenter: parent.verticalCenter
        height: childrenRect.height
    }
}
