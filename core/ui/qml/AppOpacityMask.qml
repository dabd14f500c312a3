import QtQuick

// The source drawn only where the mask is, as opaque as the mask; by a shader compiled
// with the program. Source and mask are textures: items with `layer.enabled` (or images).
ShaderEffect {
    property var source: null
    property var maskSource: null
    property bool cached: false

    fragmentShader: "qrc:/qt/qml/Pellum/Ui/shaders/opacitymask.frag.qsb"
}
