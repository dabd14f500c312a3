pragma Singleton
import QtQuick
import Pellum.Ui

// The colours, radii, widths and insets of chat bubbles, the chat window and the composer,
// in the theme in force.
QtObject {
    readonly property color windowBg: Theme.dark ? Theme.colors.surfaceContainerLowest : Theme.colors.surfaceBright
    readonly property color appBarBg: withAlpha(windowBg, 0.85)
    readonly property color composerReplySnippetBg: Theme.colors.surfaceContainerHigh
    readonly property color composerPopupSurface: Theme.colors.surfaceContainer

    readonly property int normalPaddingH: 8
    readonly property int normalPaddingV: 6
    readonly property int compactPadding: 2
    readonly property int compactInternalPadding: 8
    readonly property int cornerRadius: 12
    readonly property int tailRadius: 2
    readonly property int mediaRadius: 10
    readonly property int widestBubble: 440

    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, c.a * a) }
    function bubbleColor(own) {
        return own ? Theme.colors.chatPrimary.color : Theme.colors.surfaceContainerHigh
    }
    function onBubbleColor(own) {
        return own ? Theme.colors.chatPrimary.onContainer : Theme.colors.onSurface
    }
    function metaInlineColor(own) { return withAlpha(onBubbleColor(own), 0.8) }
    function linkPreviewBg(own) { return withAlpha(onBubbleColor(own), 0.08) }
    function replySnippetBg(own) { return withAlpha(onBubbleColor(own), 0.12) }

    // The tail corner is named by the physical side: bottom right for own messages, bottom
    // left for others, whatever the text direction.
    function bubbleRadius(isLastInGroup, own) {
        return {
            topLeft: cornerRadius, topRight: cornerRadius,
            bottomLeft: isLastInGroup && !own ? tailRadius : cornerRadius,
            bottomRight: isLastInGroup && own ? tailRadius : cornerRadius
        }
    }
    function mediaClipRadius(isLastInGroup, own) {
        return {
            topLeft: mediaRadius, topRight: mediaRadius,
            bottomLeft: isLastInGroup && !own ? 0 : mediaRadius,
            bottomRight: isLastInGroup && own ? 0 : mediaRadius
        }
    }
    function maxWidthFor(screenWidth) { return Math.min(screenWidth * 0.8, widestBubble) }
}
