import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// An audio file or voice note: the sender's avatar with a microphone badge and the player,
// once the audio is a local file. While it is found the player waits; when it cannot be had
// a row offers to try again, downloading even a large file.
Item {
    id: root

    required property var message
    property real screenWidth: 1000
    // The row's room for the bubble; the bubble never overflows it.
    property real availableWidth: 100000
    property var uploadProgress: null

    readonly property var media: message.media[0]
    readonly property bool ownFirst: message.isOwn
    readonly property color onBubble: ChatStyleTokens.onBubbleColor(message.isOwn)

    implicitWidth: state_.face === "error" ? errorRow.implicitWidth : frame.implicitWidth
    implicitHeight: state_.face === "error" ? errorRow.implicitHeight : frame.implicitHeight

    AudioMessageState {
        id: state_
        message: root.message
    }

    AbstractButton {
        id: errorRow
        objectName: "audioUnavailable"
        visible: state_.face === "error"
        x: root.message.isOwn ? root.width - width : 0
        Accessible.name: ChatTexts.t("chat.media.retry")
        implicitWidth: errorContent.implicitWidth + 8
        implicitHeight: errorContent.implicitHeight + 8
        onClicked: state_.retry()
        contentItem: RowLayout {
            id: errorContent
            spacing: 6
            AppIcon { name: "refresh"; size: 20; color: Theme.colors.error }
            AppText {
                text: ChatTexts.t("chat.media.audio_unavailable")
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.error
            }
        }
        background: Item {}
    }

    MediaBubbleFrame {
        id: frame
        visible: state_.face !== "error"
        width: root.width
        message: root.message
        bubbleWidth: Math.min(ChatStyleTokens.maxWidthFor(root.screenWidth), 300, root.availableWidth)
        captionShown: MediaBubbles.audioCaptionShown(root.media.hasCaption, root.media.caption, root.media.fileName)
        body: RowLayout {
            implicitWidth: frame.bubbleWidth - 4
            spacing: 6
            layoutDirection: root.ownFirst ? Qt.LeftToRight : Qt.RightToLeft
            VoiceNoteAvatar {
                name: root.message.avatarName !== "" ? root.message.avatarName : root.message.senderId
                isOwn: root.message.isOwn
                Layout.margins: 4
            }
            Loader {
                objectName: "audioSlot_" + state_.face
                // Takes what the avatar leaves, whatever the player would like.
                Layout.preferredWidth: 0
                Layout.fillWidth: true
                Layout.rightMargin: 6
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                sourceComponent: state_.face === "player" ? player : placeholder
            }
        }
    }

    Component {
        id: player
        Item {
            implicitHeight: audio.implicitHeight
            implicitWidth: audio.implicitWidth
            opacity: root.media.pending ? 0.6 : 1
            AppAudioPlayer {
                id: audio
                objectName: "audioPlayer"
                width: parent.width
                filePath: state_.localPath
                clipId: root.media.eventId
                color: root.onBubble
                waveform: root.media.waveform
                durationMs: root.media.durationMs
                statusMeta: Component {
                    MessageStatusMeta {
                        time: root.message.time
                        edited: root.message.edited
                        textStyle: Theme.typography.labelXSmall
                        color: ChatStyleTokens.metaInlineColor(root.message.isOwn)
                    }
                }
                onPlayStart: MessageViewUsage.voiceNotePlayed(root.media.eventId)
            }
        }
    }

    // The player's place while the file is found or still uploading.
    Component {
        id: placeholder
        RowLayout {
            spacing: 8
            Item {
                implicitWidth: 44
                implicitHeight: 44
                Spinner {
                    visible: state_.face === "loading"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    color: root.onBubble
                }
                MediaUploadProgress {
                    visible: state_.face === "upload"
                    anchors.centerIn: parent
                    size: 28
                    progressKey: root.message.progressKey
                    uploadProgress: root.uploadProgress
                }
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Item {
                    implicitHeight: 44
                    Layout.fillWidth: true
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 4
                        radius: 2
                        color: ChatStyleTokens.withAlpha(root.onBubble, 0.2)
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    AppText {
                        text: MediaBubbles.duration(root.media.durationMs)
                        textStyle: Theme.typography.labelXSmall
                        color: ChatStyleTokens.metaInlineColor(root.message.isOwn)
                    }
                    Item { Layout.fillWidth: true }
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
}
