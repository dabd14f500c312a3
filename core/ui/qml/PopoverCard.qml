import QtQuick
import Pellum.Ui

// The raised surface of popovers and menus: a rounded card with a shadow of `elevation`,
// clipping its content.
Item {
    id: root

    property color color: Theme.colors.surface
    property real radius: 12
    property real elevation: 8
    default property alias content: body.data

    Rectangle {
        id: surface
        anchors.fill: parent
        radius: root.radius
        antialiasing: true
        color: root.color
        // Without shaders (the software scene graph) the layer would draw nothing at all.
        layer.enabled: root.elevation > 0 && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: AppDropShadow {
            color: Qt.rgba(Theme.colors.shadow.r, Theme.colors.shadow.g, Theme.colors.shadow.b, 0.25)
            verticalOffset: Math.max(1, root.elevation / 2)
            radius: root.elevation
            samples: 2 * Math.ceil(root.elevation) + 1
            transparentBorder: true
        }
    }

    Item {
        id: body
        anchors.fill: parent
        clip: true
    }
}
