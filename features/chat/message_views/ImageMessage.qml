import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// One picture in a bubble: sized before it loads, a skeleton while it loads, the error tile
// when it cannot be had, its time over it unless it has a caption, dimmed with the upload
// ring while it is being sent. A tap asks for the media viewer.
MediaBubbleFrame {
    id: root

    property real windowHeight: 900
    property var uploadProgress: null
    signal openMedia(var eventIds, string eventId, bool selectOnly)

    readonly property var media: message.media[0]
    readonly property size display: MediaBubbles.displaySize(media.width, media.height, windowHeight)
    readonly property size picture: MediaBubbles.pictureSize(display)

    bubbleWidth: display.width + 2 * ChatStyleTokens.compactPadding
    captionShown: media.hasCaption
    timeShown: media.hasCaption
    body: Item {
        objectName: "imageSlot"
        implicitWidth: root.display.width
        implicitHeight: image.height
        opacity: root.media.pending ? 0.6 : 1

        MatrixImage {
            id: image
            objectName: "matrixImage"
            width: root.display.width
            height: mode === "picture" ? Math.min(root.picture.height, root.display.height) : root.display.height
            // The thumbnail when the sender made one, else the file itself.
            contentUri: root.media.thumbnailUri !== "" ? root.media.thumbnailUri : root.media.contentUri
            fileName: root.media.fileName
            fileSize: root.media.thumbnailUri !== "" ? -1 : root.media.fileSize
            localPath: MediaBubbles.sendingFile(root.media.localPath)
            isPending: root.media.uploading
            borderRadius: ChatStyleTokens.mediaRadius
            // A picture still being sent that cannot be shown is not a failure: it waits.
            errorView: root.media.pending ? waiting : failed
            Component {
                id: failed
                MediaErrorTile { eventId: root.media.eventId; radius: ChatStyleTokens.mediaRadius }
            }
            Component {
                id: waiting
                ImageSkeleton { radius: ChatStyleTokens.mediaRadius }
            }
        }
        MediaMetaGradientOverlay {
            visible: !root.media.hasCaption && image.mode === "picture"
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
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.openMedia([root.media.eventId], root.media.eventId, false)
        }
    }
}
