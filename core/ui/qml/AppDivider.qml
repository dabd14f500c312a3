import QtQuick
import Pellum.Ui

// A hairline across the middle of its extent.
Item {
    id: root
    // Decoration only: nothing here for assistive technology.
    Accessible.ignored: true

    property bool horizontal: true
    property color color: Theme.colors.outlineVariant
    property real thickness: Theme.metrics.dividerThickness
    property real extent: 1
    property real indent: 0
    property real endIndent: 0

    implicitWidth: horizontal ? 0 : extent
    implicitHeight: horizontal ? extent : 0

    Rectangle {
        antialiasing: true
        color: root.color
        x: root.horizontal ? root.indent : (root.width - root.thickness) / 2
        y: root.horizontal ? (root.height - root.thickness) / 2 : root.indent
        width: root.horizontal ? root.width - root.indent - root.endIndent : root.thickness
        height: root.horizontal ? root.thickness : root.height - root.indent - root.endIndent
    }
}
