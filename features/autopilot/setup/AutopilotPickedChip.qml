import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The chip of a watch's picked (or excluded) chats: up to three overlapping avatars, the
// label and an edit mark, one tap target that reopens the picker. Without an action it is
// inert. Each room is { id, name, avatarUrl } (the other member's picture for a direct
// chat); pictures are fetched by the avatar, which sends request headers only to the
// homeserver's and the backend's own origins.
Rectangle {
    id: root

    property var rooms: []
    property string label
    property var action: null
    //! The avatars' request headers (the homeserver's token).
    property var imageHeaders: ({})
    //! Optional colours: filled with `fillColor`, label and mark in `contentColor`.
    property var fillColor: undefined
    property var contentColor: undefined
    readonly property bool custom: fillColor !== undefined && contentColor !== undefined
    readonly property var shown: rooms.slice(0, 3)
    readonly property real avatarsWidth: shown.length > 0 ? (shown.length - 1) * 12 + 20 : 6

    implicitHeight: 32
    implicitWidth: row.implicitWidth + 16
    radius: height / 2
    color: custom ? fillColor : Theme.colors.surfaceContainerHighest
    border.width: custom ? 0 : 0.5
    border.color: Theme.colors.outlineVariant
    Accessible.role: Accessible.Button
    Accessible.name: label

    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 6
        // Narrower than its contents, the chip cuts its label.
        width: Math.max(0, root.width - 16)
        spacing: 6

        Item {
            objectName: "pickedAvatars"
            implicitWidth: root.avatarsWidth
            implicitHeight: 20
            Repeater {
                model: root.shown
                delegate: AppAvatar {
                    required property var modelData
                    required property int index
                    objectName: "pickedAvatar"
                    x: index * 12
                    size: 20
                    name: modelData.name || ""
                    imageUrl: modelData.avatarUrl || ""
                    imageHeaders: modelData.avatarHeaders || root.imageHeaders
                    backgroundColor: Formats.nameColor(modelData.name ? modelData.name : modelData.id)
                    foregroundColor: Formats.nameForeground(modelData.name ? modelData.name : modelData.id)
                    borderColor: root.color
                    borderWidth: 1
                }
            }
        }
        AppText {
            objectName: "pickedLabel"
            Layout.fillWidth: true
            Layout.maximumWidth: Math.min(implicitWidth, 220)
            text: root.label
            textStyle: Theme.typography.labelMedium
            weight: root.custom ? Font.Medium : Font.Normal
            color: root.custom ? root.contentColor : Theme.colors.onSurfaceVariant
            elide: Text.ElideRight
        }
        AppIcon {
            name: "edit"
            size: 10
            color: root.custom ? root.contentColor : Theme.colors.primary
        }
    }
    TapHandler {
        enabled: typeof root.action === "function"
        onTapped: root.action()
    }
}
