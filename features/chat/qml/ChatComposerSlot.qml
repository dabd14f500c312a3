import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The composer's place: a one-line plain-text input until the composer arrives. It takes
// a reply target and shared text; sending is the composer's.
Rectangle {
    id: root

    property var reply: null
    property alias text: input.text

    function setReply(target) {
        reply = target
        input.forceActiveFocus()
    }
    function applyShare(sharedText, files) {
        input.text = sharedText
    }

    implicitHeight: column.implicitHeight + 16
    color: Qt.rgba(Theme.colors.surface.r, Theme.colors.surface.g, Theme.colors.surface.b, 0.85)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 8
        AppText {
            visible: root.reply !== null
            text: root.reply ? qsTr("Replying to %1: %2").arg(root.reply.sender).arg(root.reply.text) : ""
            elide: Text.ElideRight
            Layout.fillWidth: true
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
        TextField {
            id: input
            objectName: "composerInput"
            Layout.fillWidth: true
            placeholderText: qsTr("Message")
        }
    }
}
