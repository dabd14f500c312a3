import QtQuick
import Pellum.Ui

// A drop-zone box: a dashed rounded outline behind content clipped to the same shape.
Item {
    id: root

    default property alias content: source.content
    property color color: Theme.colors.onSurface
    property real radius: Theme.metrics.dashedRadius
    property real dashLength: Theme.metrics.dashLength
    property real dashGap: Theme.metrics.dashGap
    property real strokeWidth: 1
    readonly property alias outline: outline

    DashedBorder {
        id: outline
        anchors.fill: parent
        color: root.color
        radius: root.radius
        dashLength: root.dashLength
        dashGap: root.dashGap
        strokeWidth: root.strokeWidth
    }

    ClipSmoothRect {
        id: source
        anchors.fill: parent
        radius: root.radius
        smoothing: 0
    }
}
