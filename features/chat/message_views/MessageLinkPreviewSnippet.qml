import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The card of one link preview: the preview image (when it loads), then the domain row,
// the title, the description and the display URL. A tap opens the link in the browser,
// always with a web scheme.
Item {
    id: root
    objectName: "messageLinkPreview"

    // MessageItem.linkPreviews entry: {url, domain, displayUrl, title, description, showUrlLine, imageUri}.
    required property var preview
    property bool isOwn: false
    readonly property color ink: ChatStyleTokens.onBubbleColor(isOwn)

    implicitWidth: 280
    implicitHeight: card.implicitHeight + 8

    Rectangle {
        id: card
        width: parent.width
        implicitHeight: column.implicitHeight
        height: implicitHeight
        radius: 8
        color: ChatStyleTokens.linkPreviewBg(root.isOwn)
        border.width: 1
        border.color: ChatStyleTokens.withAlpha(root.ink, 0.16)
        clip: true

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0
            MatrixImage {
                id: image
                objectName: "linkPreviewImage"
                readonly property bool shown: (root.preview.imageUri || "") !== "" && !decodeFailed && resolver.failed !== true
                visible: shown
                contentUri: root.preview.imageUri || ""
                Layout.fillWidth: true
                Layout.preferredHeight: shown ? 104 : 0
                fit: Image.PreserveAspectCrop
                borderRadius: 0
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 8
                spacing: 2
                RowLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    AppIcon { name: "link"; size: 14; color: root.ink }
                    AppText {
                        objectName: "linkPreviewDomain"
                        text: root.preview.domain
                        textStyle: Theme.typography.labelSmall
                        color: root.ink
                        opacity: 0.8
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                    AppIcon { name: "open_in_new"; size: 14; color: root.ink }
                }
                AppText {
                    objectName: "linkPreviewTitle"
                    text: root.preview.title
                    textStyle: Theme.typography.bodySmall
                    font.weight: Font.Bold
                    color: root.ink
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    Layout.fillWidth: true
                }
                AppText {
                    objectName: "linkPreviewDescription"
                    visible: root.preview.description !== ""
                    text: root.preview.description
                    textStyle: Theme.typography.bodySmall
                    color: root.ink
                    opacity: 0.85
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 3
                    Layout.fillWidth: true
                }
                AppText {
                    objectName: "linkPreviewUrl"
                    visible: root.preview.showUrlLine
                    text: root.preview.displayUrl
                    textStyle: Theme.typography.labelSmall
                    color: root.ink
                    opacity: 0.7
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
            }
        }
        TapHandler { onTapped: MessageDecor.launchLink(root.preview.url) }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
