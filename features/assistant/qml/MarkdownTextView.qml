import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// An answer as the model wrote it: its Markdown blocks (paragraphs, headings, list items)
// top to bottom, bold runs drawn and links as chips. A tap on a chip hands its target to
// `linkHandler`.
Column {
    id: root
    //! The blocks (`markdownBlock` values) built for the text.
    property var blocks: []
    //! The answer as the model wrote it, read whole by assistive technology.
    property string text
    property font baseFont: Theme.typography.bodyMedium.font
    property color color: Theme.colors.onSurface
    //! Called with a chip's target.
    property var linkHandler: null

    objectName: "markdownText"
    spacing: 0
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    // The list marker's least width, and the gap before the item's text.
    readonly property real markerWidth: 18
    readonly property real markerGap: Theme.spaceXS

    Repeater {
        model: root.blocks
        Item {
            id: blockItem
            required property var modelData
            readonly property bool isItem: modelData.kind === "listItem"
            width: root.width
            implicitHeight: modelData.gap + Math.max(body.implicitHeight, isItem ? marker.implicitHeight : 0)

            Text {
                id: marker
                visible: blockItem.isItem
                y: blockItem.modelData.gap
                width: Math.max(root.markerWidth, implicitWidth)
                textFormat: Text.PlainText
                text: blockItem.modelData.marker
                font: root.baseFont
                color: root.color
            }
            TextEdit {
                id: body
                objectName: "markdownBlock_" + blockItem.modelData.kind
                x: blockItem.isItem ? marker.width + root.markerGap : 0
                y: blockItem.modelData.gap
                width: root.width - x
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                // Built from escaped text: the model's words cannot bring markup of their own.
                textFormat: TextEdit.RichText
                text: blockItem.modelData.html(Theme.colors.primaryContainer, Theme.iconFamily)
                font.family: root.baseFont.family
                font.pixelSize: root.baseFont.pixelSize * blockItem.modelData.scale
                font.weight: blockItem.modelData.kind === "heading" ? Font.Bold : root.baseFont.weight
                color: root.color
                onLinkActivated: function (link) { if (root.linkHandler) root.linkHandler(link) }
                HoverHandler {
                    cursorShape: body.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
                }
            }
        }
    }
}
