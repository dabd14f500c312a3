import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The veil over a chat window while files are dragged over it: what lies behind blurred
// (a Gaussian of sigma 4) and tinted with the surface colour at 40 %, a dashed rounded
// frame 20 in from the edges and one centred line, the attach glyph and "Drop to attach".
// Where the scene graph draws without shaders (the software renderer) the tint stands alone.
// Takes no pointer events: they reach the views below.
Item {
    id: root

    //! The views behind the veil.
    property Item source: null
    readonly property bool blurs: GraphicsInfo.api !== GraphicsInfo.Software && source !== null

    objectName: "dropOverlay"

    ShaderEffectSource {
        id: behind
        anchors.fill: parent
        sourceItem: root.blurs ? root.source : null
        visible: false
    }
    ShaderEffect {
        id: across
        anchors.fill: parent
        visible: false
        layer.enabled: root.blurs
        readonly property var source: behind
        readonly property point texelStep: Qt.point(1 / Math.max(1, width), 0)
        fragmentShader: "qrc:/qt/qml/Pellum/Features/Chat/composer/shaders/dropblur.frag.qsb"
    }
    ShaderEffect {
        objectName: "dropBlur"
        anchors.fill: parent
        visible: root.blurs
        readonly property var source: across
        readonly property point texelStep: Qt.point(0, 1 / Math.max(1, height))
        fragmentShader: "qrc:/qt/qml/Pellum/Features/Chat/composer/shaders/dropblur.frag.qsb"
    }
    Rectangle {
        objectName: "dropTint"
        anchors.fill: parent
        color: Qt.rgba(Theme.colors.surface.r, Theme.colors.surface.g, Theme.colors.surface.b, 0.4)
    }
    DashedBorder {
        objectName: "dropFrame"
        anchors.fill: parent
        anchors.margins: 20
        radius: 20
        dashLength: 5
        dashGap: 3
        strokeWidth: 1
        color: Theme.colors.onSurface
    }
    Row {
        anchors.centerIn: parent
        spacing: 8
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "attach_file"
            size: 18
            color: Theme.colors.onSurface
        }
        AppText {
            objectName: "dropTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: ChatTexts.t("chat.input.drop_files.title")
            textStyle: Theme.typography.labelMedium
            weight: 500
            color: Theme.colors.onSurface
        }
    }
}
