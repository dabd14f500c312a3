import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// A small rounded label of a field's settings, with an optional icon; an accent tag in the
// tertiary container colours, a plain one muted on the highest surface.
Rectangle {
    id: root
    property string label
    property string icon
    property bool accent: false

    objectName: "varnelConfigTag"
    implicitWidth: tagRow.implicitWidth + 12
    implicitHeight: tagRow.implicitHeight + 4
    radius: height / 2
    color: accent ? Theme.colors.tertiaryContainer : Theme.colors.surfaceContainerHighest
    RowLayout {
        id: tagRow
        anchors.centerIn: parent
        spacing: 3
        AppIcon {
            visible: root.icon.length > 0
            name: root.icon
            size: 10
            color: root.accent ? Theme.colors.onTertiaryContainer : Theme.colors.onSurfaceVariant
        }
        AppText {
            textFormat: Text.PlainText
            text: root.label
            font: Qt.font({ family: Theme.typography.labelSmall.font.family, pixelSize: 10 })
            color: root.accent ? Theme.colors.onTertiaryContainer : Theme.colors.onSurfaceVariant
        }
    }
}
