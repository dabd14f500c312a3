import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// A file attachment: a tile with the icon of its type, its name and size. A tap (or the
// download button) downloads it once and offers it in the save dialog.
MediaBubbleFrame {
    id: root

    property real screenWidth: 1000
    // The row's room for the bubble; the bubble never overflows it.
    property real availableWidth: 100000
    property var uploadProgress: null

    readonly property color onBubble: ChatStyleTokens.onBubbleColor(message.isOwn)

    bubbleWidth: Math.min(ChatStyleTokens.maxWidthFor(screenWidth), availableWidth)
    captionShown: message.media[0].hasCaption
    captionOnBubble: false
    timeShown: true

    FileMessageState {
        id: state_
        message: root.message
        onFailed: text => Snackbars.showError(text)
    }

    body: Rectangle {
        objectName: "fileTile"
        implicitWidth: root.bubbleWidth - 4
        implicitHeight: tileRow.implicitHeight + 16
        radius: 8
        color: ChatStyleTokens.withAlpha(root.onBubble, 0.08)

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: state_.tap()
        }
        RowLayout {
            id: tileRow
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 10
            AppIcon {
                objectName: "fileIcon"
                name: MediaBubbles.fileIcon(state_.mimeType)
                size: 40
                color: root.onBubble
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                AppText {
                    objectName: "fileName"
                    text: state_.fileName
                    textStyle: Theme.typography.bodyMedium
                    color: root.onBubble
                    maximumLineCount: 2
                    wrapMode: Text.WrapAnywhere
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                AppText {
                    objectName: "fileSize"
                    visible: state_.sizeText !== ""
                    text: state_.sizeText
                    textStyle: Theme.typography.labelSmall
                    color: ChatStyleTokens.metaInlineColor(root.message.isOwn)
                }
            }
            MediaUploadProgress {
                visible: root.message.pending
                size: 24
                progressKey: root.message.progressKey
                uploadProgress: root.uploadProgress
            }
            AppIconButton {
                label: ChatTexts.t("a11y.download")
                objectName: "fileDownload"
                visible: !root.message.pending && state_.hasUri
                icon: "download"
                buttonSize: 32
                color: root.onBubble
                isLoading: state_.downloading
                pressHandler: function () { state_.tap() }
            }
        }
    }
}
