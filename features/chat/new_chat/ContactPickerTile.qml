import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// One contact of the new-chat picker: avatar and name; a tap expands it to its phone
// numbers (resolved by the controller once) and collapses it again.
Item {
    id: root

    required property string uid
    required property string displayName
    required property string avatarKey
    required property string avatarUrl
    required property var avatarHeaders
    required property bool expanded
    required property bool resolved
    required property var identifiers
    required property ContactPickerController controller

    implicitHeight: header.height + (expanded ? children_.implicitHeight : 0)

    Rectangle {
        anchors.fill: parent
        color: root.expanded ? Theme.colors.surfaceContainerLowest : "transparent"
    }
    Item {
        id: header
        objectName: "contactHeader"
        width: parent.width
        height: 56
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12
            AppAvatar {
                name: root.displayName
                size: 40
                imageUrl: root.avatarUrl
                imageHeaders: root.avatarHeaders
                backgroundColor: Formats.nameColor(root.avatarKey)
                foregroundColor: Formats.nameForeground(root.avatarKey)
            }
            AppText {
                objectName: "contactName"
                Layout.fillWidth: true
                text: root.displayName
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        TapHandler { onTapped: root.controller.toggle(root.uid) }
    }
    Column {
        id: children_
        objectName: "contactChannels"
        y: header.height
        width: parent.width
        visible: root.expanded
        Item {
            visible: root.controller.isResolving && !root.resolved
            width: parent.width
            height: visible ? 40 : 0
            AppCircularProgress { anchors.centerIn: parent; size: 16 }
        }
        AppText {
            objectName: "noChannels"
            visible: root.resolved && root.identifiers.length === 0
            x: 16
            width: parent.width - 32
            height: visible ? implicitHeight + 16 : 0
            verticalAlignment: Text.AlignVCenter
            text: ChatTexts.t("chat.no_channels")
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
        Repeater {
            model: root.identifiers
            delegate: ContactIdentifierTile {
                required property var modelData
                width: children_.width
                value: modelData.value
                reachable: modelData.reachable
                busy: modelData.busy
                onTapped: root.controller.openIdentifier(root.uid, modelData.value)
            }
        }
    }
}
