import QtQuick
import Pellum.Features.Assistant

// Its content faded out where floating controls sit over it: inside square cutouts around
// `cutouts` and inside `hole` (as strongly as `holeStrength`), with soft edges. A full
// cutout leaves 5% of the content visible.
Item {
    id: root
    default property alias content: body.data
    property alias cutouts: mask.cutouts
    property alias cutoutRadius: mask.cutoutRadius
    property alias cutoutCornerRadius: mask.cutoutCornerRadius
    property alias hole: mask.hole
    property alias holeCornerRadius: mask.holeCornerRadius
    property alias holeStrength: mask.holeStrength
    property alias feather: mask.feather
    property alias steps: mask.steps
    property alias strength: mask.strength
    readonly property alias mask: mask

    objectName: "cutoutLayer"

    Item {
        id: body
        anchors.fill: parent
    }
    CutoutMaskItem {
        id: mask
        objectName: "cutoutMask"
        anchors.fill: parent
        cutoutRadius: 16
        cutoutCornerRadius: 6.4
        holeCornerRadius: 20
        feather: 16
        steps: 48
        strength: 0.95
    }
    ShaderEffectSource {
        id: bodyTexture
        sourceItem: body
        hideSource: true
        visible: false
    }
    ShaderEffectSource {
        id: maskTexture
        sourceItem: mask
        hideSource: true
        visible: false
    }
    ShaderEffect {
        anchors.fill: parent
        property var source: bodyTexture
        property var maskSource: maskTexture
        fragmentShader: "qrc:/qt/qml/Pellum/Features/Assistant/shaders/cutout.frag.qsb"
    }
}
