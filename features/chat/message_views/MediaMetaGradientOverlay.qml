import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The time of a picture laid along its bottom edge on a dark gradient.
Item {
    id: root

    required property date time
    property bool edited: false

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: 32

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.45) }
        }
    }
    MessageStatusMeta {
        objectName: "mediaTimeOverlay"
        time: root.time
        edited: root.edited
        textStyle: Theme.typography.labelXSmall
        color: Qt.rgba(1, 1, 1, 0.92)
        anchors.right: Qt.application.layoutDirection === Qt.RightToLeft ? undefined : parent.right
        anchors.left: Qt.application.layoutDirection === Qt.RightToLeft ? parent.left : undefined
        anchors.bottom: parent.bottom
        anchors.margins: 6
    }
}
