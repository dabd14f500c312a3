import QtQuick
import Pellum.Ui

// Clips its content (typically an image) to a smooth-cornered rectangle through an
// antialiased mask. Layers cost memory: use it where a rectangle clip will not do. The
// software scene graph runs no shaders: there the content shows clipped to its rectangle.
Item {
    id: root

    default property alias content: source.data
    property real radius: 0
    property real smoothing: Theme.metrics.cornerSmoothing
    readonly property bool masked: GraphicsInfo.api !== GraphicsInfo.Software

    Item {
        id: source
        anchors.fill: parent
        visible: !root.masked
        clip: !root.masked
        layer.enabled: root.masked
    }

    SmoothRect {
        id: mask
        anchors.fill: parent
        visible: false
        layer.enabled: root.masked
        radius: root.radius
        smoothing: root.smoothing
        color: "black"
    }

    AppOpacityMask {
        anchors.fill: parent
        visible: root.masked
        source: source
        maskSource: mask
    }
}
