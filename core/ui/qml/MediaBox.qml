import QtQuick
import Pellum.Ui

// The tap-to-load and retry boxes of the chat media views: a faint box with one glyph.
SmoothRect {
    id: root
    property string glyph
    property real glyphOpacity: 0.5
    property bool tappable: true
    property string label
    signal tapped()

    color: Qt.rgba(Theme.colors.surfaceContainerHighest.r, Theme.colors.surfaceContainerHighest.g, Theme.colors.surfaceContainerHighest.b, 0.3)
    readonly property real glyphSize: root.width > 0 && root.width < 50 ? 20 : 40

    Accessible.role: root.tappable ? Accessible.Button : Accessible.Graphic
    Accessible.name: root.label
    Accessible.onPressAction: if (root.tappable) root.tapped()

    AppIcon {
        objectName: "mediaBoxGlyph"
        anchors.centerIn: parent
        name: root.glyph
        size: root.glyphSize
        color: Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b, root.glyphOpacity)
    }
    TapHandler {
        enabled: root.tappable
        onTapped: root.tapped()
    }
}
