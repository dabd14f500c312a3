import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The reaction chip with its list of who reacted. A tap opens the list, one row per
// reaction: the member's avatar and name, and under it the reaction's time, or for the
// user's own sent reactions "tap to remove"; choosing such a row redacts that reaction
// through the chat window (the chip changes when sync brings the redaction back).
Item {
    id: root
    objectName: "messageReactionSnippet"

    // MessageItem.reactionList: {id, key, name, avatarUrl, avatarHeaders, removable, detail}.
    property var reactions: []
    property string summary
    property bool isOwn: false
    property var chatWindow: null
    property real leftPadding: 12
    property real topPadding: 8
    //! What the chip looks like; none: the chip under a bubble.
    property Component chip: null

    visible: reactions.length > 0
    implicitWidth: visible ? leftPadding + button.implicitWidth : 0
    implicitHeight: visible ? topPadding + button.implicitHeight : 0

    AppPopoverButton {
        id: button
        x: root.leftPadding
        y: root.topPadding
        fixedWidth: 280
        maxHeight: 360
        Accessible.name: ChatTexts.t("a11y.reactions").replace("{}", root.summary)
        contentComponent: whoReacted
        onSelected: reactionId => { if (root.chatWindow) root.chatWindow.removeReaction(reactionId) }

        Loader { sourceComponent: root.chip !== null ? root.chip : bubbleChip }
    }

    Component {
        id: bubbleChip
        MessageReactionChip {
            summary: root.summary
            isOwn: root.isOwn
            hovered: chipHover.hovered
            HoverHandler { id: chipHover; cursorShape: Qt.PointingHandCursor }
        }
    }

    Component {
        id: whoReacted
        Flickable {
            id: list
            property var popover
            implicitWidth: 280
            implicitHeight: rows.implicitHeight + 12
            contentHeight: rows.implicitHeight + 12
            clip: true
            Column {
                id: rows
                y: 6
                width: parent.width
                Repeater {
                    model: root.reactions
                    delegate: Item {
                        id: entry
                        objectName: "reactionEntry_" + index
                        required property var modelData
                        required property int index
                        width: rows.width
                        height: 52
                        Rectangle {
                            anchors.fill: parent
                            color: entryHover.hovered && entry.modelData.removable ? Theme.withAlpha(Theme.colors.onSurface, 20) : "transparent"
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            spacing: 10
                            AppAvatar {
                                size: 32
                                name: Formats.capitalized(entry.modelData.name)
                                imageUrl: entry.modelData.avatarUrl || ""
                                imageHeaders: entry.modelData.avatarHeaders || ({})
                                backgroundColor: Formats.nameColor(entry.modelData.name)
                                foregroundColor: Formats.nameForeground(entry.modelData.name)
                            }
                            ColumnLayout {
                                spacing: 0
                                Layout.fillWidth: true
                                AppText {
                                    text: entry.modelData.name
                                    textStyle: Theme.typography.bodyMedium
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                AppText {
                                    objectName: "reactionDetail"
                                    text: entry.modelData.detail
                                    textStyle: Theme.typography.labelSmall
                                    color: entry.modelData.removable ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                            }
                            Item {
                                implicitWidth: 32
                                implicitHeight: 32
                                AppText { anchors.centerIn: parent; text: entry.modelData.key; font.pixelSize: 20 }
                            }
                        }
                        HoverHandler { id: entryHover; cursorShape: entry.modelData.removable ? Qt.PointingHandCursor : Qt.ArrowCursor }
                        TapHandler {
                            onTapped: if (entry.modelData.removable && list.popover) list.popover.done(entry.modelData.id)
                        }
                    }
                }
            }
        }
    }
}
