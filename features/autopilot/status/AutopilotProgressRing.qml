import QtQuick
import QtQuick.Shapes
import Pellum.Ui

// A ring filled clockwise from the top to `value` (0 to 1) over a faint track.
Shape {
    id: root

    property real value: 0
    property real strokeWidth: 2
    property color color: Theme.colors.primary
    property color trackColor: Theme.withAlpha(Theme.colors.primary, 38)

    implicitWidth: 16
    implicitHeight: 16
    layer.enabled: true
    layer.samples: 4
    Accessible.role: Accessible.ProgressBar
    Accessible.name: Math.round(Math.max(0, Math.min(1, value)) * 100) + "%"

    ShapePath {
        strokeColor: root.trackColor
        strokeWidth: root.strokeWidth
        fillColor: "transparent"
        PathAngleArc {
            centerX: root.width / 2
            centerY: root.height / 2
            radiusX: (root.width - root.strokeWidth) / 2
            radiusY: radiusX
            startAngle: 0
            sweepAngle: 360
        }
    }
    ShapePath {
        strokeColor: root.color
        strokeWidth: root.strokeWidth
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        PathAngleArc {
            centerX: root.width / 2
            centerY: root.height / 2
            radiusX: (root.width - root.strokeWidth) / 2
            radiusY: radiusX
            startAngle: -90
            sweepAngle: 360 * Math.max(0, Math.min(1, root.value))
        }
    }
}
