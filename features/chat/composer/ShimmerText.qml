import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// A text of at most six lines, cut with an ellipsis. While shimmering, a band of light
// sweeps across it every 980 ms, eased out: the text is drawn once more through a
// horizontal gradient (transparent, mid, centre, mid, transparent) whose middle runs from
// 1.6 box half-widths left of the box to 1.6 right of it. Switched off, the sweep stops and
// goes back to its start.
Item {
    id: root

    property string text
    property var textStyle: Theme.typography.bodyMedium
    property color color: Theme.colors.onSurface
    // The style's fixed line height; 0: the font's own.
    property real lineHeight: 0
    property bool shimmering: false
    property color primaryColor: Theme.colors.primary
    property color containerColor: Theme.colors.primary

    readonly property alias sweep: sweep
    readonly property alias label: label
    // The band's centre, with -1 the box's left edge and +1 its right edge.
    readonly property real bandCentre: -1.6 + 3.2 * d.progress
    readonly property color transparentColor: Qt.rgba(color.r, color.g, color.b, 0)
    readonly property color midColor: blend(containerColor, primaryColor, 0.42)
    readonly property color centreColor: blend(primaryColor, color, 0.18)

    function blend(from, to, amount) {
        return Qt.rgba(from.r + (to.r - from.r) * amount, from.g + (to.g - from.g) * amount,
                       from.b + (to.b - from.b) * amount, from.a + (to.a - from.a) * amount)
    }
    // A point of the band, from -1 (left edge) to +1 (right edge), in pixels.
    function xOf(alignment) {
        return (alignment + 1) / 2 * width
    }

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    QtObject {
        id: d
        property real progress: 0
    }

    AppText {
        id: label
        width: root.width
        text: root.text
        textStyle: root.textStyle
        color: root.color
        lineHeightMode: root.lineHeight > 0 ? Text.FixedHeight : Text.ProportionalHeight
        lineHeight: root.lineHeight > 0 ? root.lineHeight : 1
        verticalAlignment: Text.AlignTop
        wrapMode: Text.Wrap
        maximumLineCount: 6
        elide: Text.ElideRight
    }
    // The copy the band paints through: only its shape counts.
    AppText {
        id: shape
        width: label.width
        text: label.text
        textStyle: label.textStyle
        lineHeightMode: label.lineHeightMode
        lineHeight: label.lineHeight
        verticalAlignment: label.verticalAlignment
        wrapMode: label.wrapMode
        maximumLineCount: label.maximumLineCount
        elide: label.elide
        color: root.color.a > 0 ? root.color : "white"
        visible: false
        layer.enabled: root.shimmering
    }
    AppLinearGradient {
        objectName: "shimmerBand"
        anchors.fill: label
        visible: root.shimmering
        source: shape
        start: Qt.point(root.xOf(root.bandCentre - 1.18), 0)
        end: Qt.point(root.xOf(root.bandCentre + 1.18), 0)
        gradient: Gradient {
            GradientStop { position: 0; color: root.transparentColor }
            GradientStop { position: 0.36; color: root.midColor }
            GradientStop { position: 0.5; color: root.centreColor }
            GradientStop { position: 0.64; color: root.midColor }
            GradientStop { position: 1; color: root.transparentColor }
        }
    }

    OnScreen { id: onScreen }

    NumberAnimation {
        id: sweep
        target: d
        property: "progress"
        from: 0
        to: 1
        duration: 980
        easing.type: Easing.OutCubic
        loops: Animation.Infinite
        running: root.shimmering && onScreen.shown
        onRunningChanged: if (!running) d.progress = 0
    }
}
