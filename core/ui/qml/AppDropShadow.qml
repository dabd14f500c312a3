import QtQuick

// A soft shadow under its source, drawn by a shader compiled with the program. Takes the
// same settings as the usual drop-shadow effect; the blur kernel is fixed, so `samples`
// is accepted and not needed. The source is a texture: a layer (as `layer.effect`) or an
// item with `layer.enabled`; the effect covers the source's area.
Item {
    id: root
    // Decoration only: nothing here for assistive technology.
    Accessible.ignored: true

    property var source: null
    property real radius: 4
    property int samples: 9
    property real horizontalOffset: 0
    property real verticalOffset: 0
    property color color: "black"
    // Room around the source for the shadow to spread into; without it the shadow is
    // cut at the source's edges.
    property bool transparentBorder: false
    property bool cached: false

    readonly property real pad: transparentBorder
        ? Math.ceil(radius + Math.max(Math.abs(horizontalOffset), Math.abs(verticalOffset))) : 0

    ShaderEffect {
        readonly property real sourceWidth: Math.max(1, root.width)
        readonly property real sourceHeight: Math.max(1, root.height)
        x: -root.pad
        y: -root.pad
        width: root.width + 2 * root.pad
        height: root.height + 2 * root.pad
        readonly property var source: root.source
        readonly property color color: root.color
        readonly property point offset: Qt.point(root.horizontalOffset / sourceWidth, root.verticalOffset / sourceHeight)
        readonly property point spread: Qt.point(root.radius / sourceWidth, root.radius / sourceHeight)
        readonly property point scale: Qt.point(width / sourceWidth, height / sourceHeight)
        readonly property point bias: Qt.point(root.pad / sourceWidth, root.pad / sourceHeight)
        fragmentShader: "qrc:/qt/qml/Pellum/Ui/shaders/dropshadow.frag.qsb"
    }
}
