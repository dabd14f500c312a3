import QtQuick
import Pellum.Ui

// A notice of something that happened in the room, centred, without a bubble, avatar,
// time or actions.
Item {
    id: root
    required property string content
    implicitHeight: text.implicitHeight + 8

    AppText {
        id: text
        objectName: "actionNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 96
        y: 4
        text: root.content
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        textStyle: Theme.typography.bodySmall
        color: Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b, 0.6)
    }
}
