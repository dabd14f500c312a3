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
    property string replySender
    property string replyText
    property bool replyEncrypted: false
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
    AppText {
        objectName: "messageForwardedLine"
        visible: root.forwarded
        text: ChatTexts.t("chat.forwarded")
        font.italic: true
        textStyle: Theme.typography.labelSmall
        color: root.forwardedColor
    }
    Item { visible: root.forwarded && root.hasReply; implicitHeight: root.forwardedGap }
    Rectangle {
        objectName: "messageReplySnippet"
        visible: root.hasReply
        Layout.fillWidth: true
        implicitWidth: replyColumn.implicitWidth + 16
        implicitHeight: replyColumn.implicitHeight + 8
        radius: 6
        color: ChatStyleTokens.replySnippetBg(root.isOwn)
        Rectangle { width: 3; height: parent.height; radius: 1; color: ChatStyleTokens.onBubbleColor(root.isOwn) }
        ColumnLayout {
            id: replyColumn
            x: 10
            y: 4
            width: parent.width - 14
            spacing: 0
            AppText {
                text: root.replySender
                textStyle: Theme.typography.labelSmall
                font.weight: Font.DemiBold
                color: ChatStyleTokens.onBubbleColor(root.isOwn)
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Loader {
                Layout.fillWidth: true
                sourceComponent: root.replyEncrypted ? encryptedReply : textReply
                Component { id: encryptedReply; EncryptedMessageForReply { color: ChatStyleTokens.onBubbleColor(root.isOwn) } }
                Component {
                    id: textReply
                    TextMessageForReply { text: root.replyText; color: ChatStyleTokens.onBubbleColor(root.isOwn) }
                }
            }
        }
    }
    Item { visible: root.bottomGap > 0; implicitHeight: root.bottomGap }
}
