import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// A card of a settings pane: a rounded box in the lowest surface colour with a hairline
// border, holding 12 apart the title, the subtitle in the muted colour, then the children
// stretched to its width.
Rectangle {
    id: root

    property string title
    property string subtitle
    property real inset: 16
    default property alias content: body.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 2 * inset
    radius: 16
    color: Theme.colors.surfaceContainerLowest
    border.width: 1
    border.color: Theme.colors.outlineVariant

    ColumnLayout {
        id: column
        x: root.inset
        y: root.inset
        width: root.width - 2 * root.inset
        spacing: 12

        AppText {
            visible: root.title.length > 0
            Layout.fillWidth: true
            text: root.title
            textStyle: Theme.typography.titleMediumEmphasized
            elide: Text.ElideRight
        }
        AppText {
            visible: root.subtitle.length > 0
            Layout.fillWidth: true
            text: root.subtitle
            color: Theme.colors.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 12
        }
    }
}
