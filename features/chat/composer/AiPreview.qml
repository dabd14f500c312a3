import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The rewrite row's preview: a pill holding the text, shimmering while the draft is made.
// An empty text shows the review hint instead.
ComposerPill {
    id: root

    property string text
    property bool loading: false
    readonly property alias shimmer: shimmer

    insetStart: 14
    insetEnd: 14

    ShimmerText {
        id: shimmer
        objectName: "aiPreviewText"
        width: parent.width
        y: 8
        // The pill's holder takes the children's height: keep 8 px below as well.
        height: implicitHeight + 8
        readonly property bool empty: root.text.length === 0
        text: empty ? ChatTexts.t("chat.input.enhancer.review_hint") : root.text
        textStyle: Theme.typography.bodyMedium
        lineHeight: Math.round(Theme.typography.bodyMedium.font.pixelSize * 20 / 14)
        color: empty ? Qt.rgba(Theme.colors.onSurfaceVariant.r, Theme.colors.onSurfaceVariant.g,
                               Theme.colors.onSurfaceVariant.b, 0.7)
                     : Theme.colors.onSurface
        shimmering: root.loading
        primaryColor: Theme.colors.primary
        containerColor: Theme.colors.primaryContainer.a > 0 ? Theme.colors.primaryContainer : Theme.colors.primary
    }
}
