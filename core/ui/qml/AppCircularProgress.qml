import QtQuick
import QtQuick.Shapes
import Pellum.Ui

// A small spinning ring for waits without a known end; `size` is the side of its square.
Item {
    id: root

    enum Type { Standard, Labeled, DoubleRing, Dashed, Icon, Minimal }

    property int type: AppCircularProgress.Standard
    property real size: 24
    readonly property color indicatorColor: Theme.colors.primary
    readonly property color trackColor: Theme.withAlpha(Theme.colors.primary, 51)
    readonly property color innerColor: Theme.withAlpha(Theme.colors.primary, 77)

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Loading")

    OnScreen { id: onScreen }

    component Ring: Item {
        id: ring
        property real stroke: 4
        property color color: root.indicatorColor
        property color track: "transparent"
        property int period: 1400
        Shape {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: ring.track
                strokeWidth: ring.stroke
                fillColor: "transparent"
                PathAngleArc {
                    centerX: ring.width / 2; centerY: ring.height / 2
                    radiusX: (ring.width - ring.stroke) / 2; radiusY: (ring.height - ring.stroke) / 2
                    startAngle: 0; sweepAngle: 360
                }
            }
        }
        Shape {
            id: arc
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: ring.color
                strokeWidth: ring.stroke
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: ring.width / 2; centerY: ring.height / 2
                    radiusX: (ring.width - ring.stroke) / 2; radiusY: (ring.height - ring.stroke) / 2
                    startAngle: -90; sweepAngle: 270
                }
            }
            RotationAnimation on rotation {
                from: 0; to: 360; duration: ring.period
                loops: Animation.Infinite
                running: onScreen.shown && Theme.animated && root.type !== AppCircularProgress.Dashed
            }
        }
    }

    Ring {
        objectName: "outerRing"
        anchors.fill: parent
        visible: root.type !== AppCircularProgress.Dashed
        stroke: root.type === AppCircularProgress.Minimal ? 2 : 4
        track: root.trackColor
    }
    Ring {
        objectName: "innerRing"
        visible: root.type === AppCircularProgress.DoubleRing
        anchors.centerIn: parent
        width: Math.max(0, root.size - 12)
        height: width
        stroke: 8 / 3
        color: root.innerColor
        period: 1000
    }
    AppIcon {
        visible: root.type === AppCircularProgress.Icon
        anchors.centerIn: parent
        name: "check"
        size: root.size / 3
        color: root.indicatorColor
    }
    Canvas {
        objectName: "dashedRing"
        anchors.fill: parent
        visible: root.type === AppCircularProgress.Dashed
        onPaint: {
            const ctx = getContext("2d")
            ctx.clearRect(0, 0, width, height)
            ctx.strokeStyle = root.trackColor
            ctx.lineWidth = 4
            ctx.lineCap = "round"
            const arcs = ProgressGeometry.dashList(width, height)
            for (let i = 0; i < arcs.length; ++i) {
                const a = arcs[i]
                ctx.beginPath()
                ctx.arc(a[2], a[3], a[4], a[0] * Math.PI / 180, (a[0] + a[1]) * Math.PI / 180, false)
                ctx.stroke()
            }
        }
    }
}
