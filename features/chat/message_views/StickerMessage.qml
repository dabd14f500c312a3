import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// A sticker without a bubble fill: at most 200 x 200, its time in a dark pill over it.
MessageBubbleShell {
    id: root

    required property var message
    readonly property var media: message.media[0]
    readonly property size stickerSize: MediaBubbles.stickerSize(media.width, media.height)
    readonly property bool hasSource: media.contentUri !== "" || media.localPath !== ""

    isOwn: message.isOwn
    showNub: false
    reactionList: message.reactionList
    reactionSummary: message.reactionChipText

    ColumnLayout {
        spacing: 0
        MessageBubbleHeader {
            isOwn: root.message.isOwn
            senderName: root.message.senderName
            forwarded: root.message.forwarded
            hasReply: false
            Layout.bottomMargin: 4
        }
        Item {
            objectName: "stickerBox"
            implicitWidth: Math.min(200, root.stickerSize.width)
            implicitHeight: Math.min(200, root.stickerSize.height)

            Component {
                id: stickerError
                MediaErrorTile {
                    eventId: root.media.eventId
                    text: ChatTexts.t("chat.media.sticker_failed")
                    iconSize: 32
                    radius: 12
                }
            }
            Loader {
                anchors.fill: parent
                active: !root.hasSource
                sourceComponent: stickerError
            }
            MatrixImage {
                anchors.fill: parent
                visible: root.hasSource
                contentUri: root.media.contentUri
                fileName: root.media.fileName
                fileSize: root.media.fileSize
                localPath: MediaBubbles.sendingFile(root.media.localPath)
                fit: Image.PreserveAspectFit
                borderRadius: 12
                placeholder: Component {
                    Rectangle {
                        radius: 12
                        color: Theme.colors.surfaceContainerHighest
                        AppIcon { anchors.centerIn: parent; name: "emoji_emotions"; size: 32; color: Theme.colors.onSurfaceVariant }
                    }
                }
                errorView: stickerError
            }
            MessageStatusMeta {
                time: root.message.time
                edited: root.message.edited
                overlay: true
                textStyle: Theme.typography.labelXSmall
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 6
            }
        }
    }
}
