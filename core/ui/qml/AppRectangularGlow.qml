import QtQuick

// A glow around the item's rounded rectangle, reaching `glowRadius` beyond its edges; by
// a shader compiled with the program.
Item {
    id: root
    // Decoration only: nothing here for assistive technology.
    Accessible.ignored: true

    property real glowRadius: 0
    property real spread: 0
    property real cornerRadius: glowRadius
    property color color: "white"
    property bool cached: false

    ShaderEffect {
        x: -root.glowRadius
        y: -root.glowRadius
        width: root.width + 2 * root.glowRadius
        height: root.height + 2 * root.glowRadius
        readonly property color color: root.color
        readonly property size itemSize: Qt.size(width, height)
        readonly property real glowRadius: root.glowRadius
        readonly property real spread: root.spread
        readonly property real cornerRadius: root.cornerRadius
        fragmentShader: "qrc:/qt/qml/Pellum/Ui/shaders/rectangularglow.frag.qsb"
    }
}
