import QtQuick
import QtQuick.Shapes
import Pellum.Ui
import Pellum.Features.Chat

// The ring on a message whose attachment is being sent. It reads the composer's upload
// progress by the message's key; without a composer, or before the first report, it spins.
Item {
    id: root

    required property string progressKey
    property real size: 28
    property bool overlay: false
    // The composer's progress map (message key -> fraction); null outside a composer.
    property var uploadProgress: null

    readonly property bool hasValue: uploadProgress !== null && uploadProgress !== undefined
                                     && uploadProgress[progressKey] !== undefined
    readonly property real value: hasValue ? uploadProgress[progressKey] : 0
    readonly property color ringColor: overlay ? "white" : Theme.colors.primary
    readonly property real pad: overlay ? size * 0.18 : 0

    implicitWidth: size + 2 * pad
    implicitHeight: size + 2 * pad

    Rectangle {
        anchors.fill: parent
        visible: root.overlay
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.4)
    }
    AppCircularProgress {
        objectName: "uploadSpinner"
        visible: !root.hasValue
        x: root.pad
        y: root.pad
        size: root.size
    }
    Shape {
        objectName: "uploadRing"
        visible: root.hasValue
        x: root.pad
        y: root.pad
        width: root.size
        height: root.size
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: root.ringColor
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: root.size / 2 - 1
                radiusY: root.size / 2 - 1
                startAngle: -90
                sweepAngle: 360 * Math.max(0, Math.min(1, root.value))
            }
        }
    }
    AppText {
        objectName: "uploadRingLabel"
        anchors.centerIn: parent
        visible: root.hasValue
        text: Math.round(root.value * 100).toFixed(0)
        font.pixelSize: Math.max(1, root.size * 0.34)
        font.weight: Font.Bold
        color: root.overlay ? "white" : Theme.colors.onSurface
    }
}
