import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// One video in a bubble: its still with the play and duration badges, 80 to 200 high; the
// time over it unless it has a caption, then the duration and time under the caption.
MediaBubbleFrame {
    id: root

    property real windowHeight: 900
    property var uploadProgress: null
    signal openMedia(var eventIds, string eventId, bool selectOnly)

    readonly property var media: message.media[0]
    readonly property size display: MediaBubbles.displaySize(media.width, media.height, windowHeight)

    bubbleWidth: display.width + 2 * ChatStyleTokens.compactPadding
    captionShown: media.hasCaption
    captionOnBubble: false
    timeShown: media.hasCaption
    durationText: media.durationMs > 0 ? MediaBubbles.duration(media.durationMs) : ""
    body: Item {
        objectName: "videoSlot"
        implicitWidth: root.display.width
        implicitHeight: MediaBubbles.videoHeight(root.display)
        opacity: root.media.pending ? 0.6 : 1

        MatrixVideo {
            objectName: "matrixVideo"
            anchors.fill: parent
            eventId: root.media.eventId
            contentUri: root.media.contentUri
            fileName: root.media.fileName
            fileSize: root.media.fileSize
            encrypted: root.media.encrypted
            thumbnailUri: root.media.thumbnailUri
            localPath: MediaBubbles.sendingFile(root.media.localPath)
            durationMs: root.media.durationMs
            borderRadius: ChatStyleTokens.mediaRadius
            showPlayButton: !root.media.pending
            showDuration: true
            onTapped: root.openMedia([root.media.eventId], root.media.eventId, false)
        }
        MediaMetaGradientOverlay {
            visible: !root.media.hasCaption
            time: root.message.time
            edited: root.message.edited
        }
        MediaUploadProgress {
            visible: root.media.pending
            anchors.centerIn: parent
            progressKey: root.message.progressKey
            overlay: true
            uploadProgress: root.uploadProgress
        }
    }
}
