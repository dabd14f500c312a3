import QtQuick
import QtQuick.Shapes
import Pellum.Ui

// An indeterminate circular progress ring.
Item {
    id: root

    property color color: Theme.colors.primary
    property real strokeWidth: Theme.metrics.spinnerStroke
    property bool running: visible

    implicitWidth: Theme.metrics.spinnerSize
    implicitHeight: Theme.metrics.spinnerSize
    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Loading")

    OnScreen { id: onScreen }

    Shape {
        id: ring
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - root.strokeWidth) / 2
                radiusY: (ring.height - root.strokeWidth) / 2
                startAngle: 0
                sweepAngle: 270
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1200
            loops: Animation.Infinite
            running: root.running && onScreen.shown
        }
    }
}
