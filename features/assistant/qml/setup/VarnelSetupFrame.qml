import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The frame of the set-up cards: a surface with smooth corners, a thin outline and 16 of
// room inside; its content is a column whose height the frame follows over 200 ms.
Rectangle {
    id: frame
    default property alias content: column.data
    property real spacing: 10

    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32
    radius: 16
    color: Theme.colors.surfaceContainer
    border.width: 0.5
    border.color: Theme.colors.outlineVariant
    Behavior on implicitHeight { NumberAnimation { duration: 200; easing.type: Easing.InOutCubic } }
    clip: true

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: frame.width - 32
        spacing: frame.spacing
    }
}
