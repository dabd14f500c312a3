import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// A bubble with its tail nub under the last message of a group and its reaction snippet
// hanging below it, overlapping the bubble's bottom edge. The bubble is the default
// content; it sizes the shell.
Item {
    id: root

    required property bool isOwn
    required property bool showNub
    // MessageItem.reactionList and reactionChipText.
    property var reactionList: []
    property string reactionSummary
    property var chatWindow: null
    default property alias bubble: holder.data
    readonly property bool hasReactions: reactionList.length > 0
    readonly property Item content: holder.children.length > 0 ? holder.children[0] : null

    implicitWidth: content ? content.implicitWidth : 0
    implicitHeight: (content ? content.implicitHeight : 0) + (hasReactions ? 18 : 0)

    Item {
        id: holder
        width: root.content ? root.content.implicitWidth : 0
        height: root.content ? root.content.implicitHeight : 0
        x: root.isOwn ? root.width - width : 0
    }

    // The nub overhangs the bubble's side by 6 of its 8 px, at the bubble's bottom.
    Canvas {
        id: nub
        objectName: "bubbleNub"
        visible: root.showNub
        width: 8
        height: 8
        x: root.isOwn ? holder.x + holder.width - 2 : holder.x - 6
        y: holder.height - height
        readonly property color fill: ChatStyleTokens.bubbleColor(root.isOwn)
        readonly property bool own: root.isOwn
        onFillChanged: requestPaint()
        onOwnChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = fill
            ctx.beginPath()
            if (own) {
                ctx.moveTo(0, 0); ctx.lineTo(width, height); ctx.lineTo(0, height)
            } else {
                ctx.moveTo(width, 0); ctx.lineTo(0, height); ctx.lineTo(width, height)
            }
            ctx.closePath()
            ctx.fill()
        }
    }

    MessageReactionSnippet {
        objectName: "reactionSnippet"
        visible: root.hasReactions
        x: holder.x
        y: holder.height - 8 - topPadding
        reactions: root.reactionList
        summary: root.reactionSummary
        isOwn: root.isOwn
        chatWindow: root.chatWindow
    }
}
