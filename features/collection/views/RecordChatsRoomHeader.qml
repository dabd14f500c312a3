import QtQuick
import Pellum.Ui
import Pellum.Features.Chat
import Pellum.Features.Collection

// The header of one section, pinned while the section is in view: the room's avatar, its
// name over the day, and "Open", which opens the chat at the section's first linked
// message. Nothing for a section without a room.
Rectangle {
    id: root
    objectName: "recordChatsRoomHeader"

    property var info: ({})
    property var texts: null
    signal tapped()

    readonly property bool hasRoom: info && info.hasRoom === true
    function t(key) { return root.texts ? root.texts.t(key) : key }

    height: hasRoom ? 52 : 0
    visible: hasRoom
    color: Theme.colors.surfaceContainerLow

    AppAvatar {
        id: avatar
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        size: 28
        name: root.info.roomName || ""
        imageUrl: root.info.avatarUrl || ""
        imageHeaders: root.info.avatarHeaders || ({})
    }
    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 10
        anchors.right: open.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        AppText {
            objectName: "recordChatsRoomName"
            width: parent.width
            text: root.info.roomName || ""
            weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            objectName: "recordChatsDayLabel"
            width: parent.width
            text: root.info.dayLabel || ""
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.outline
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Row {
        id: open
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        AppIcon { name: "open_in_new"; size: 16; color: Theme.colors.primary; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            text: root.t("common.open")
            color: Theme.colors.primary
            textStyle: Theme.typography.labelMedium
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.tapped() }
}
