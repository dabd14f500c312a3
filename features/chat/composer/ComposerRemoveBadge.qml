import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// The small close badge on the top-end corner of previews and tiles.
Rectangle {
    id: root

    property string tooltip
    signal tapped()

    width: ComposerMetrics.badge
    height: ComposerMetrics.badge
    radius: width / 2
    color: Theme.colors.surfaceContainerHighest
    border.width: 0.5
    border.color: Theme.colors.outlineVariant
    ToolTip.visible: hover.hovered && tooltip.length > 0
    ToolTip.text: tooltip
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: root.tapped()

    AppIcon {
        anchors.centerIn: parent
        name: "close"
        size: 8
        color: Theme.colors.onSurface
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.tapped() }
}
