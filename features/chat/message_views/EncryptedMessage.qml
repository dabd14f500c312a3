import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The bubble of a message not shown in clear: still encrypted, waiting for its key, or
// unavailable. An unavailable one is counted once per event and day.
MessageBubbleShell {
    id: root

    required property var message
    property real screenWidth: 1000

    readonly property string encryptedState: message.encryptedState
    readonly property color dimmed: ChatStyleTokens.withAlpha(ChatStyleTokens.onBubbleColor(message.isOwn), 0.7)

    isOwn: message.isOwn
    showNub: message.isLastInGroup
    Component.onCompleted: if (encryptedState === "unavailable") MessageViewUsage.unavailableShown(message.eventId)
    onEncryptedStateChanged: if (encryptedState === "unavailable") MessageViewUsage.unavailableShown(message.eventId)

    SmoothRect {
        id: bubble
        objectName: "encryptedBubble"
        readonly property var radii: ChatStyleTokens.bubbleRadius(root.message.isLastInGroup, root.message.isOwn)
        color: ChatStyleTokens.bubbleColor(root.message.isOwn)
        smoothing: 1.0
        radius: ChatStyleTokens.cornerRadius
        topLeftRadius: radii.topLeft
        topRightRadius: radii.topRight
        bottomLeftRadius: radii.bottomLeft
        bottomRightRadius: radii.bottomRight
        implicitWidth: Math.min(ChatStyleTokens.maxWidthFor(root.screenWidth), column.implicitWidth + 2 * ChatStyleTokens.normalPaddingH)
        implicitHeight: column.implicitHeight + 2 * ChatStyleTokens.normalPaddingV
        width: implicitWidth
        height: implicitHeight

        ColumnLayout {
            id: column
            x: ChatStyleTokens.normalPaddingH
            y: ChatStyleTokens.normalPaddingV
            width: bubble.width - 2 * ChatStyleTokens.normalPaddingH
            spacing: 0
            MessageBubbleHeader {
                isOwn: root.message.isOwn
                senderName: root.message.senderName
                forwarded: root.message.forwarded
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 6
                AppIcon {
                    name: root.encryptedState === "unavailable" ? "block"
                        : root.encryptedState === "decrypting" ? "schedule" : "lock_outline"
                    size: 16
                    color: root.dimmed
                }
                AppText {
                    objectName: "encryptedText"
                    text: ChatTexts.t("chat.preview." + root.encryptedState)
                    textStyle: Theme.typography.bodyMedium
                    font.italic: true
                    color: root.dimmed
                    wrapMode: Text.Wrap
                    Layout.maximumWidth: ChatStyleTokens.maxWidthFor(root.screenWidth) - 40
                }
            }
            Item { implicitHeight: 4; implicitWidth: 1 }
            MessageStatusMeta {
                time: root.message.time
                edited: root.message.edited
                textStyle: Theme.typography.labelXSmall
                color: ChatStyleTokens.metaInlineColor(root.message.isOwn)
                Layout.alignment: Qt.AlignRight
            }
        }
    }
}
