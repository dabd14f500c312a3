import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// Above a bubble's content: the sender label, the forwarded line and the reply snippet,
// with the gaps between them; nothing at all when none of them shows.
ColumnLayout {
    id: root

    required property bool isOwn
    property string senderName
    property bool forwarded: false
    property bool hasReply: false
    // MessageItem.replySnippet.
    property var reply: ({})
    // The chat window, whose timeline a tap on the reply snippet jumps in; none elsewhere.
    property var chatWindow: null
    property real forwardedGap: 6
    property real replyGap: 6
    property color forwardedColor: ChatStyleTokens.metaInlineColor(isOwn)

    readonly property bool showsLabel: senderName.length > 0
    readonly property real bottomGap: hasReply ? replyGap : forwarded ? forwardedGap : showsLabel ? 4 : 0
    visible: showsLabel || forwarded || hasReply
    spacing: 0

    MessageGroupSenderLabel {
        visible: root.showsLabel
        senderName: root.senderName
        Layout.fillWidth: true
    }
    Item { visible: root.showsLabel && (root.forwarded || root.hasReply); implicitHeight: 4 }
    MessageForwardedSnippet {
        visible: root.forwarded
        color: root.forwardedColor
    }
    Item { visible: root.forwarded && root.hasReply; implicitHeight: root.forwardedGap }
    MessageReplySnippet {
        visible: root.hasReply
        reply: root.reply
        isOwn: root.isOwn
        chatWindow: root.chatWindow
    }
    Item { visible: root.bottomGap > 0; implicitHeight: root.bottomGap }
}
