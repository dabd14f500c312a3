import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// One row of the chat list: the avatar with its network badge, the title and the time of
// the last activity, and a two-line preview with the delivery mark and the unread count.
// Exactly 78 high, the row extent the list and its controller count with. A room that is
// not read yet shows the placeholder row. Long presses and right clicks on the row are
// counted by the habit probe, which lets every press through to the row.
Item {
    id: root

    required property bool loaded
    required property string roomId
    required property string title
    required property string avatarKey
    required property string avatarUrl
    required property var avatarHeaders
    required property string timeText
    required property int statusMark
    required property string previewLead
    required property string previewIcon
    required property string previewText
    required property string previewTrail
    required property string unreadText
    property bool isSelected: false
    readonly property color muted: Theme.colors.onSurfaceVariant

    signal tapped(string roomId)

    implicitHeight: 78
    height: 78

    ChatRoomTilePlaceholder {
        anchors.fill: parent
        visible: !root.loaded
    }

    WhatsAppHabitProbe {
        anchors.fill: parent
        visible: root.loaded
        event: "chatLongPress"
        longPress: true

        Rectangle {
            anchors.fill: parent
            visible: root.isSelected && root.Responsive.isMdUp
            color: Theme.withAlpha(Theme.colors.surfaceContainer, 204)
        }

        TapHandler {
            onTapped: root.tapped(root.roomId)
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 12
            anchors.bottomMargin: 1
            spacing: 10

            Item {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                AppAvatar {
                    anchors.fill: parent
                    size: 48
                    name: root.title
                    imageUrl: root.avatarUrl
                    imageHeaders: root.avatarHeaders
                    backgroundColor: Formats.nameColor(root.avatarKey)
                    foregroundColor: Formats.nameForeground(root.avatarKey)
                }
                // The network badge overlaps the avatar's bottom-right corner by 4.
                Rectangle {
                    objectName: "networkBadge"
                    width: 17
                    height: 17
                    x: parent.width - width + 4
                    y: parent.height - height + 4
                    radius: 6
                    color: Theme.colors.emerald.container
                    border.width: 1.5
                    border.color: Theme.colors.surface
                    AppIcon {
                        anchors.centerIn: parent
                        name: "chat"
                        size: 10
                        color: Theme.colors.emerald.onContainer
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    AppText {
                        objectName: "tileTitle"
                        Layout.fillWidth: true
                        text: root.title
                        textStyle: Theme.typography.bodyMediumEmphasized
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        objectName: "tileTime"
                        visible: root.timeText.length > 0
                        text: root.timeText
                        font.family: Theme.typography.bodySmall.font.family
                        font.pixelSize: 9
                        color: root.muted
                    }
                }

                Item {
                    id: previewLine
                    Layout.fillWidth: true
                    Layout.preferredHeight: 37

                    Row {
                        id: leading
                        spacing: 4
                        AppIcon {
                            objectName: "statusMark"
                            visible: root.statusMark !== 0
                            // none, pending, failed, read, delivered, sent
                            name: ["", "schedule", "error_outline", "done_all", "done_all", "done"][root.statusMark] || ""
                            size: root.statusMark <= 2 ? 14 : 16
                            color: root.statusMark === 2 ? Theme.colors.error
                                 : root.statusMark === 3 ? Theme.colors.primary
                                 : Theme.withAlpha(root.muted, 128)
                        }
                        // The sender, as wide as its words but never more than 60 % of the line.
                        AppText {
                            visible: root.previewLead.length > 0
                            width: Math.min(implicitWidth, previewLine.width * 0.6)
                            text: root.previewLead
                            textStyle: Theme.typography.bodySmall
                            color: Theme.withAlpha(root.muted, 204)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        AppIcon {
                            visible: root.previewIcon.length > 0
                            name: root.previewIcon
                            size: 14
                            color: Theme.withAlpha(root.muted, 204)
                        }
                    }
                    AppText {
                        objectName: "tilePreview"
                        anchors.left: leading.right
                        anchors.leftMargin: leading.width > 0 ? 4 : 0
                        anchors.right: pill.visible ? pill.left : parent.right
                        anchors.rightMargin: pill.visible ? 6 : 0
                        anchors.top: parent.top
                        text: root.previewText + root.previewTrail
                        textStyle: Theme.typography.bodySmall
                        color: Theme.withAlpha(root.muted, 204)
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 2
                    }
                    Rectangle {
                        id: pill
                        objectName: "unreadPill"
                        anchors.right: parent.right
                        anchors.top: parent.top
                        visible: root.unreadText.length > 0
                        width: Math.max(20, count.implicitWidth + 10)
                        height: 20
                        radius: 10
                        color: Theme.colors.tertiary
                        AppText {
                            id: count
                            anchors.centerIn: parent
                            text: root.unreadText
                            textStyle: Theme.typography.labelXSmall
                            weight: 700
                            color: Theme.colors.onTertiary
                        }
                    }
                }
            }
        }
    }

    // The divider starts under the text, not under the avatar.
    Rectangle {
        anchors.left: parent.left
        anchors.leftMargin: 68
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.withAlpha(root.muted, 25)
    }
}
