import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The bubble the per-kind media views share: header (sender, forwarded, reply), the kind's
// body, an optional caption and the time, inset 2 on the bubble colour, with the tail nub
// and the reaction snippet.
MessageBubbleShell {
    id: root

    required property var message
    property real bubbleWidth: 304
    property Component body: null
    property bool replyShown: true
    property real headerGap: 6
    property bool captionShown: false
    // Image, audio and location captions take the on-bubble colour; the others keep the
    // surrounding text style.
    property bool captionOnBubble: true
    property bool timeShown: false
    property string durationText: ""
    readonly property Item bodyItem: bodyLoader.item
    readonly property color fill: ChatStyleTokens.bubbleColor(message.isOwn)

    isOwn: message.isOwn
    showNub: message.isLastInGroup
    reactionList: message.reactionList
    reactionSummary: message.reactionChipText

    SmoothRect {
        id: bubble
        objectName: "mediaBubble"
        readonly property var radii: ChatStyleTokens.bubbleRadius(root.message.isLastInGroup, root.message.isOwn)
        color: root.fill
        smoothing: 1.0
        radius: ChatStyleTokens.cornerRadius
        topLeftRadius: radii.topLeft
        topRightRadius: radii.topRight
        bottomLeftRadius: radii.bottomLeft
        bottomRightRadius: radii.bottomRight
        implicitWidth: root.bubbleWidth
        implicitHeight: column.implicitHeight + 2 * ChatStyleTokens.compactPadding
        width: implicitWidth
        height: implicitHeight

        ColumnLayout {
            id: column
            x: ChatStyleTokens.compactPadding
            y: ChatStyleTokens.compactPadding
            width: bubble.width - 2 * ChatStyleTokens.compactPadding
            spacing: 0

            MessageBubbleHeader {
                id: header
                isOwn: root.message.isOwn
                senderName: root.message.senderName
                forwarded: root.message.forwarded
                hasReply: root.replyShown && root.message.hasReply
                reply: root.message.replySnippet
                chatWindow: root.chatWindow
                forwardedGap: root.headerGap
                replyGap: root.headerGap
                Layout.fillWidth: true
                Layout.margins: ChatStyleTokens.compactInternalPadding - ChatStyleTokens.compactPadding
                Layout.bottomMargin: header.bottomGap
            }
            Loader {
                id: bodyLoader
                sourceComponent: root.body
                // Every body is as wide as the bubble's inside.
                Layout.fillWidth: true
                Layout.preferredHeight: item ? item.implicitHeight : 0
            }
            MessageBody {
                objectName: "mediaCaption"
                visible: root.captionShown
                content: root.message.content
                formattedBody: root.message.formattedBody
                hasFormattedBody: root.message.hasFormattedBody
                textColor: root.captionOnBubble ? ChatStyleTokens.onBubbleColor(root.message.isOwn) : Theme.colors.onSurface
                fadeColor: bubble.color
                maxWidth: column.width - 12
                Layout.maximumWidth: column.width - 12
                Layout.leftMargin: 6
                Layout.rightMargin: 6
                Layout.topMargin: 6
            }
            RowLayout {
                visible: root.timeShown
                spacing: 6
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: root.captionShown ? 6 : 4
                Layout.rightMargin: 6
                Layout.bottomMargin: 2
                AppText {
                    objectName: "mediaCaptionDuration"
                    visible: root.durationText !== ""
                    text: root.durationText
                    textStyle: Theme.typography.labelXSmall
                    color: ChatStyleTokens.metaInlineColor(root.message.isOwn)
                }
                MessageStatusMeta {
                    time: root.message.time
                    edited: root.message.edited
                    textStyle: Theme.typography.labelXSmall
                    color: ChatStyleTokens.metaInlineColor(root.message.isOwn)
                }
            }
        }
    }
}
