import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The quote of the message being answered: 48 high, 180 to 280 wide, an accent bar along
// the start edge, the sender over the kind's label, and a thumbnail slot at the end for
// images, videos and stickers. A tap jumps to the replied message, but only inside a chat
// window (`chatWindow` set) and while nothing is selected there.
Item {
    id: root
    objectName: "messageReplySnippet"

    // MessageItem.replySnippet: {eventId, sender, kind, icon, text, thumbnail, thumbnailUri,
    // thumbnailLocalPath, and media for a video}.
    required property var reply
    property bool isOwn: false
    property var background: undefined
    property var chatWindow: null

    readonly property color ink: ChatStyleTokens.onBubbleColor(isOwn)
    readonly property bool hasThumbnail: (reply.thumbnail || "") !== ""
    implicitHeight: 48
    implicitWidth: Math.max(180, Math.min(280, 4 + 8 + labels.implicitWidth + 8 + (hasThumbnail ? 48 : 0)))
    Layout.minimumWidth: 180
    Layout.maximumWidth: 280

    SmoothRect {
        id: frame
        anchors.fill: parent
        radius: 8
        smoothing: 1.0
        color: root.background !== undefined ? root.background : ChatStyleTokens.replySnippetBg(root.isOwn)
        borderWidth: 1
        borderColor: ChatStyleTokens.withAlpha(root.ink, 0.12)
        clip: true

        Rectangle {
            objectName: "replyAccentBar"
            width: 4
            height: parent.height
            color: root.ink
        }

        ColumnLayout {
            id: labels
            x: 12
            width: parent.width - 12 - 8 - (root.hasThumbnail ? 48 : 0)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            AppText {
                objectName: "replySender"
                text: root.reply.sender || ""
                textStyle: Theme.typography.labelSmall
                font.weight: Font.Bold
                color: root.ink
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            Loader {
                Layout.fillWidth: true
                sourceComponent: root.reply.kind === "encrypted" ? encryptedLabel : kindLabel
                Component { id: encryptedLabel; EncryptedMessageForReply { color: root.ink } }
                Component {
                    id: kindLabel
                    RowLayout {
                        spacing: 4
                        AppIcon {
                            visible: (root.reply.icon || "") !== ""
                            name: root.reply.icon || ""
                            size: 14
                            color: root.ink
                        }
                        TextMessageForReply {
                            objectName: "replyLabel"
                            text: root.reply.text || ""
                            color: root.ink
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }

        // The thumbnail, rounded only on its end-side corners by the frame's clip.
        Item {
            objectName: "replyThumbnail_" + (root.reply.thumbnail || "none")
            visible: root.hasThumbnail
            width: 48
            height: parent.height
            anchors.right: parent.right
            Rectangle {
                anchors.fill: parent
                color: Theme.colors.surfaceContainerHighest
                AppIcon {
                    anchors.centerIn: parent
                    name: root.reply.thumbnail === "sticker" ? "emoji_emotions" : root.reply.thumbnail === "video" ? "videocam" : "image"
                    size: 20
                    color: Theme.colors.onSurfaceVariant
                }
            }
            MatrixImage {
                anchors.fill: parent
                anchors.margins: root.reply.thumbnail === "sticker" ? 2 : 0
                visible: root.reply.thumbnail !== "video"
                         && ((root.reply.thumbnailUri || "") !== "" || (root.reply.thumbnailLocalPath || "") !== "")
                contentUri: root.reply.thumbnailUri || ""
                localPath: root.reply.thumbnailLocalPath || ""
                fit: root.reply.thumbnail === "sticker" ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                borderRadius: 0
                // The tile underneath shows while loading and on error.
                placeholder: Component { Item {} }
                errorView: Component { Item {} }
            }
            Loader {
                objectName: "replyVideoThumbnail"
                anchors.fill: parent
                active: root.reply.thumbnail === "video" && root.reply.media !== undefined
                sourceComponent: MatrixVideo {
                    readonly property var media: root.reply.media
                    eventId: media.eventId
                    contentUri: media.contentUri
                    fileName: media.fileName || ""
                    fileSize: media.fileSize === undefined ? -1 : media.fileSize
                    encrypted: media.encrypted === true
                    thumbnailUri: media.thumbnailUri || ""
                    localPath: MediaBubbles.sendingFile(media.localPath)
                    showPlayButton: false
                    showDuration: false
                }
            }
        }
    }

    TapHandler {
        enabled: root.chatWindow !== null
        onTapped: if (root.chatWindow) root.chatWindow.jumpToReply(root.reply.eventId)
    }
    HoverHandler { enabled: root.chatWindow !== null; cursorShape: Qt.PointingHandCursor }
}
