import QtQuick
import Pellum.Ui

// A small muted link with a plus in front ("Add Phone Number", "Add Email").
Row {
    id: root
    property string text
    signal activated()
    spacing: 4
    AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "add"; size: 14; color: Theme.colors.onSurfaceVariant }
    AppText {
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.onSurfaceVariant
    }
    TapHandler { onTapped: root.activated() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
