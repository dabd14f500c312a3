import QtQuick
import Pellum.Ui

// The image-shaped loading placeholder: a grey box with a picture glyph and a light band
// sweeping from left to right.
Item {
    id: root
    property real radius: 8
    readonly property color baseColor: Qt.rgba(Theme.colors.surface.r, Theme.colors.surface.g, Theme.colors.surface.b, 0.5)
    readonly property color highlightColor: Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b, 0.05)

    Rectangle {
        id: box
        anchors.fill: parent
        radius: root.radius
        color: root.baseColor
        clip: true
        Rectangle {
            id: band
            width: parent.width * 0.5
            height: parent.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.5; color: Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b, 0.08) }
                GradientStop { position: 1; color: "transparent" }
            }
            NumberAnimation on x {
                from: -band.width
                to: box.width
                duration: 1500
                loops: Animation.Infinite
                running: root.visible && Theme.animated
            }
        }
        AppIcon {
            anchors.centerIn: parent
            name: "image"
            size: Math.min(32, Math.max(12, Math.min(root.width, root.height) / 3))
            color: Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b, 0.25)
        }
    }
}
