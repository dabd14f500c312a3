import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The bubble of a text message: header (sender, forwarded, reply), body and time, with the
// tail and the reaction snippet. It is as narrow as its text, at least 180 wide with a
// reply and 120 with reactions, and never wider than the screen's bubble width or the row.
MessageBubbleShell {
    id: root

    required property var message
    // What the body shows: the message's content; kinds without their own view yet show
    // their caption or file name.
    property string content: message.content
    property bool richBody: message.hasFormattedBody
    property real availableWidth: 440
    property real screenWidth: 1000

    readonly property real minWidth: message.hasReply ? 180 : message.reactionsPresent ? 120 : 0
    readonly property real maxWidth: Math.min(ChatStyleTokens.maxWidthFor(screenWidth), availableWidth)
    readonly property real padH: ChatStyleTokens.normalPaddingH

    isOwn: message.isOwn
    showNub: message.isLastInGroup
    reactionList: message.reactionList
    reactionSummary: message.reactionChipText

    SmoothRect {
        id: bubble
        objectName: "textBubble"
        readonly property var radii: ChatStyleTokens.bubbleRadius(root.message.isLastInGroup, root.message.isOwn)
        color: ChatStyleTokens.bubbleColor(root.message.isOwn)
        smoothing: 1.0
        radius: ChatStyleTokens.cornerRadius
        topLeftRadius: radii.topLeft
        topRightRadius: radii.topRight
        bottomLeftRadius: radii.bottomLeft
        bottomRightRadius: radii.bottomRight
        implicitWidth: Math.max(root.minWidth, Math.min(root.maxWidth, column.implicitWidth + 2 * root.padH))
        implicitHeight: column.implicitHeight + 2 * ChatStyleTokens.normalPaddingV
        width: implicitWidth
        height: implicitHeight

        ColumnLayout {
            id: column
            x: root.padH
            y: ChatStyleTokens.normalPaddingV
            width: bubble.width - 2 * root.padH
            spacing: 0

            MessageBubbleHeader {
                isOwn: root.message.isOwn
                senderName: root.message.senderName
                forwarded: root.message.forwarded
                hasReply: root.message.hasReply
                reply: root.message.replySnippet
                chatWindow: root.chatWindow
                Layout.fillWidth: true
            }
            MessageBody {
                content: root.content
                formattedBody: root.richBody ? root.message.formattedBody : ""
                hasFormattedBody: root.richBody
                textColor: ChatStyleTokens.onBubbleColor(root.message.isOwn)
                fadeColor: bubble.color
                maxWidth: root.maxWidth - 2 * root.padH
                Layout.maximumWidth: root.maxWidth - 2 * root.padH
            }
            Repeater {
                model: root.message.linkPreviews
                delegate: MessageLinkPreviewSnippet {
                    required property var modelData
                    preview: modelData
                    isOwn: root.message.isOwn
                    Layout.topMargin: 6
                    Layout.fillWidth: true
                    Layout.preferredWidth: 280
                    Layout.maximumWidth: root.maxWidth - 2 * root.padH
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
