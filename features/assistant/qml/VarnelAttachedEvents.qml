import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The card of one chat message attached to the assistant: the full card (a thumbnail or an
// icon tile, the label and the sender, and with `removable` a menu whose one item takes the
// message off) or the small compact card of the sent message's stack.
Item {
    id: root

    required property var card
    property bool removable: false
    property bool compact: false
    //! Called with the card's event id when its remove item is chosen.
    property var removeHandler: null
    //! The text table, for the remove item.
    property var texts: null

    objectName: "varnelAttachedCard"
    readonly property bool isImage: card.kind === "image"
    implicitWidth: (compact ? 59 : Math.min(170, fullRow.implicitWidth)) + 8
    implicitHeight: 50 + 8

    Rectangle {
        id: box
        anchors.fill: parent
        anchors.margins: 4
        radius: Theme.radiusS
        clip: true
        color: Theme.colors.surfaceContainerHigh
        border.width: 1
        border.color: Theme.colors.outlineVariant

        // The picture of an image, filling the compact card or as the full card's tile.
        MatrixImage {
            objectName: "varnelAttachedThumbnail"
            visible: root.isImage
            x: root.compact ? 0 : 2
            y: root.compact ? 0 : 2
            width: root.compact ? parent.width : 63
            height: root.compact ? parent.height : 46
            borderRadius: root.compact ? 0 : Theme.radiusS
            contentUri: root.isImage ? root.card.contentUri : ""
            fileName: root.card.fileName
        }

        // The compact card: the icon and up to three lines of the label.
        RowLayout {
            visible: root.compact && !root.isImage
            anchors.fill: parent
            anchors.margins: 4
            spacing: 2
            AppIcon {
                visible: root.card.icon !== ""
                Layout.alignment: Qt.AlignTop
                name: root.card.icon
                size: 12
                color: Theme.colors.onSurfaceVariant
            }
            Text {
                objectName: "varnelAttachedCompactLabel"
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: root.card.label
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.family: Theme.typography.bodySmall.font.family
                font.pixelSize: 9
                font.weight: Font.DemiBold
                color: Theme.colors.onSurface
            }
        }

        // The full card.
        RowLayout {
            id: fullRow
            visible: !root.compact
            anchors.fill: parent
            spacing: 4
            Item {
                // The image tile's room (the picture above draws into it).
                visible: root.isImage
                Layout.preferredWidth: 65
                Layout.fillHeight: true
            }
            Rectangle {
                objectName: "varnelAttachedIconTile"
                visible: !root.isImage && root.card.icon !== ""
                Layout.leftMargin: 2
                Layout.preferredWidth: 38
                Layout.preferredHeight: 46
                radius: Theme.radiusS
                color: Theme.colors.surfaceContainerHighest
                AppIcon {
                    objectName: "varnelAttachedIcon"
                    anchors.centerIn: parent
                    name: root.card.icon
                    size: 20
                    color: Theme.colors.onSurfaceVariant
                }
            }
            ColumnLayout {
                objectName: "varnelAttachedText"
                visible: root.card.showsText
                Layout.fillWidth: true
                Layout.maximumWidth: 170 - (root.isImage ? 65 : 40) - (root.removable ? 20 : 0)
                Layout.leftMargin: root.isImage || root.card.icon !== "" ? 0 : 8
                Layout.alignment: Qt.AlignVCenter
                spacing: 2
                Text {
                    objectName: "varnelAttachedLabel"
                    visible: root.card.label !== ""
                    Layout.fillWidth: true
                    text: root.card.label
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font.family: Theme.typography.bodySmall.font.family
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Theme.colors.onSurface
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    AppAvatar {
                        size: 15
                        name: root.card.senderName.length > 0
                              ? root.card.senderName.charAt(0).toUpperCase() + root.card.senderName.slice(1) : ""
                        imageUrl: root.card.senderAvatarUrl
                        imageHeaders: root.card.senderAvatarHeaders
                        backgroundColor: Formats.nameColor(root.card.senderName)
                        foregroundColor: Formats.nameForeground(root.card.senderName)
                    }
                    Text {
                        objectName: "varnelAttachedSender"
                        Layout.fillWidth: true
                        text: root.card.senderName
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font.family: Theme.typography.bodySmall.font.family
                        font.pixelSize: 10
                        color: Theme.colors.onSurfaceVariant
                    }
                }
            }
            AppPopupMenu {
                id: menu
                objectName: "varnelAttachedMenu"
                visible: root.removable
                Accessible.name: root.texts ? root.texts.t("a11y.more_actions") : ""
                Layout.preferredWidth: 16
                Layout.preferredHeight: 24
                Layout.rightMargin: 2
                implicitWidth: 16
                implicitHeight: 24
                minWidth: 140
                entries: [
                    AppPopupMenuItem {
                        text: root.texts ? root.texts.t("common.remove") : ""
                        leadingIcon: "delete"
                        pressHandler: function () { menu.close(); root.remove() }
                    }
                ]
                AppIcon {
                    width: 16
                    height: 24
                    name: "more_vert"
                    size: 16
                    color: Theme.colors.onSurfaceVariant
                }
            }
        }
    }

    function remove() {
        if (root.removeHandler)
            root.removeHandler(root.card.eventId)
    }
}
