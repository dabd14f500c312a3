import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// A chat the next message is about (or a sent one was): a pill with the chat's avatar, its
// name and, when `removeHandler` is set, a small remove control.
Rectangle {
    id: root

    //! A varnelChatChip.
    required property var chip
    //! Called without arguments when the remove control is pressed; null: no control.
    property var removeHandler: null
    property var texts: null

    objectName: "varnelContextChatChip"
    implicitHeight: 28
    implicitWidth: row.implicitWidth + 3 + (root.removeHandler ? 3 : 10)
    radius: height / 2
    color: Theme.colors.surfaceContainerHigh

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.leftMargin: 3
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        AppAvatar {
            objectName: "varnelContextChatAvatar"
            size: 22
            name: root.chip.text
            imageUrl: root.chip.avatarUrl
            imageHeaders: root.chip.avatarHeaders
            backgroundColor: Formats.nameColor(root.chip.avatarSeed)
            foregroundColor: Formats.nameForeground(root.chip.avatarSeed)
        }
        AppText {
            objectName: "varnelContextChatName"
            Layout.maximumWidth: 140
            text: root.chip.text
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            textStyle: Theme.typography.labelMedium
        }
        Rectangle {
            objectName: "varnelContextChatRemove"
            visible: !!root.removeHandler
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            radius: 9
            color: removeArea.containsMouse ? Theme.colors.surfaceContainerHighest : "transparent"
            ToolTip.visible: removeArea.containsMouse
            ToolTip.text: root.texts ? root.texts.t("varnel.context.remove") : ""
            Accessible.role: Accessible.Button
            Accessible.name: root.texts ? root.texts.t("varnel.context.remove") : ""
            AppIcon {
                anchors.centerIn: parent
                name: "close"
                size: 12
                color: Theme.colors.onSurfaceVariant
            }
            MouseArea {
                id: removeArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: if (root.removeHandler) root.removeHandler()
            }
        }
    }
}
