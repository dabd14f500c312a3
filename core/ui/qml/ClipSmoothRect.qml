import QtQuick
import Pellum.Ui

// Clips its content (typically an image) to a smooth-cornered rectangle through an
// antialiased mask. Layers cost memory: use it where a rectangle clip will not do.
Item {
    id: root

    default property alias content: source.data
    property real radius: 0
    property real smoothing: Theme.metrics.cornerSmoothing

    Item {
        id: source
        anchors.fill: parent
        visible: false
        layer.enabled: true
    }

    SmoothRect {
        id: mask
        anchors.fill: parent
        visible: false
        layer.enabled: true
        radius: root.radius
        smoothing: root.smoothing
        color: "black"
    }

    AppOpacityMask {
        anchors.fill: parent
        source: source
        maskSource: mask
    }
}
