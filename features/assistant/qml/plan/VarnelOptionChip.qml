import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// One option of a select field: a dot in the accent colour its colour names (else the one
// at its position) and its label; a removed option struck through at 60 % in an outline of
// the error colour, an added one in an outline of the primary colour.
Rectangle {
    id: root
    property string label
    property string colorName
    property int index: 0
    //! "", "removed" or "added".
    property string look

    readonly property var role: {
        const byName = colorName.length > 0 ? Theme.colors.roleByName(colorName) : undefined
        return byName !== undefined && byName !== null ? byName : Theme.colors.roleAt(index)
    }

    objectName: "varnelOptionChip"
    implicitWidth: chipRow.implicitWidth + 16
    implicitHeight: chipRow.implicitHeight + 6
    radius: height / 2
    color: Theme.colors.surfaceContainerHighest
    border.width: look.length > 0 ? 1 : 0
    border.color: look === "removed" ? Theme.colors.error : Theme.colors.primary
    RowLayout {
        id: chipRow
        anchors.centerIn: parent
        spacing: 4
        opacity: root.look === "removed" ? 0.6 : 1
        Rectangle {
            objectName: "varnelOptionDot"
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: root.role.color
        }
        AppText {
            objectName: "varnelOptionLabel"
            textFormat: Text.PlainText
            text: root.label
            font: Qt.font({ family: Theme.typography.labelSmall.font.family, pixelSize: 10,
                            strikeout: root.look === "removed" })
            color: Theme.colors.onSurface
        }
    }
}
