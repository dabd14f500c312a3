import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// One row of the message menu: its icon (the mascot for asking the assistant), a 12 px gap
// and its label on one line, in the error colour when the row is destructive.
Item {
    id: root

    //! { action, icon, label, destructive }, as MessageActionsController.entries gives it.
    required property var entry
    //! Called with the row's action when it is tapped.
    property var onTap: null

    objectName: "messageMenu_" + entry.action
    readonly property color tone: entry.destructive ? Theme.colors.error : Theme.colors.onSurface
    implicitWidth: 16 + 16 + 12 + label.implicitWidth + 16
    implicitHeight: 12 + Math.max(16, label.implicitHeight) + 12

    Rectangle {
        anchors.fill: parent
        color: hover.hovered ? Theme.withAlpha(Theme.colors.onSurface, 20) : "transparent"
    }
    Item {
        id: icon
        x: 16
        width: 16
        height: 16
        anchors.verticalCenter: parent.verticalCenter
        PellumBuddy {
            visible: root.entry.action === "askAi"
            anchors.centerIn: parent
            size: 16
            mood: BuddyItem.Chilling
        }
        AppIcon {
            visible: root.entry.action !== "askAi"
            anchors.centerIn: parent
            name: root.entry.icon
            size: 16
            color: root.tone
        }
    }
    AppText {
        id: label
        objectName: "menuRowLabel"
        x: icon.x + icon.width + 12
        width: Math.max(0, root.width - x - 16)
        anchors.verticalCenter: parent.verticalCenter
        text: root.entry.label
        textStyle: Theme.typography.bodyMedium
        color: root.tone
        maximumLineCount: 1
        elide: Text.ElideRight
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler {
        onTapped: {
            if (typeof root.onTap === "function")
                root.onTap(root.entry.action)
        }
    }
}
