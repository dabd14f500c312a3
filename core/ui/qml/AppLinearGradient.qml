import QtQuick

// A gradient along the line from `start` to `end` (item pixels), optionally drawn only
// where `source` is drawn; by a shader compiled with the program. A source is a texture:
// an item with `layer.enabled` (or an image). The software scene graph runs no shaders:
// there a gradient without a source is drawn top to bottom by a plain rectangle.
Item {
    id: root
    // Decoration only: nothing here for assistive technology.
    Accessible.ignored: true

    property var source: null
    property point start: Qt.point(0, 0)
    property point end: Qt.point(0, height)
    property Gradient gradient: null
    property bool cached: false
    readonly property bool shaded: GraphicsInfo.api !== GraphicsInfo.Software

    // The stops, laid out top to bottom on a strip the shader reads along the line.
    Rectangle {
        id: strip
        width: 1
        height: 256
        gradient: root.gradient
        visible: false
        layer.enabled: true
    }
    Rectangle {
        anchors.fill: parent
        visible: !root.shaded && !root.source
        gradient: root.gradient
    }
    ShaderEffect {
        anchors.fill: parent
        visible: root.shaded
        readonly property var stops: strip
        readonly property var maskSource: root.source ? root.source : strip
        readonly property real masked: root.source ? 1 : 0
        readonly property point startPoint: root.start
        readonly property point endPoint: root.end
        readonly property size itemSize: Qt.size(width, height)
        fragmentShader: "qrc:/qt/qml/Pellum/Ui/shaders/lineargradient.frag.qsb"
    }
}
