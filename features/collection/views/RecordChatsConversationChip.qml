import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Collection

// The switch between the linked messages alone and the conversation around them: a small
// capsule with a mark and "Conversation"; on, it takes the secondary container colour and
// a tick, off the high container colour and an empty ring.
Rectangle {
    id: root
    objectName: "recordChatsConversationChip"

    property bool value: false
    property var texts: null
    signal changed(bool value)

    function t(key) { return root.texts ? root.texts.t(key) : key }

    implicitHeight: 28
    implicitWidth: row.implicitWidth + 20
    radius: height / 2
    color: root.value ? Theme.colors.secondaryContainer : Theme.colors.surfaceContainerHigh
    Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Behavior on implicitWidth { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Item {
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            AppIcon {
                anchors.centerIn: parent
                name: "check"
                size: 14
                color: Theme.colors.onSecondaryContainer
                scale: root.value ? 1 : 0
                Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
            }
            Rectangle {
                anchors.centerIn: parent
                width: 12
                height: 12
                radius: 6
                color: "transparent"
                border.width: 1.5
                border.color: Theme.colors.outline
                scale: root.value ? 0 : 1
                Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
            }
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.t("collections.record_chats.conversation")
            textStyle: Theme.typography.labelMedium
            color: root.value ? Theme.colors.onSecondaryContainer : Theme.colors.onSurface
        }
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.changed(!root.value) }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 500
    ToolTip.text: root.t("collections.record_chats.conversation_hint")
}
