import QtQuick
import Pellum.Ui

// Four placeholder cards while the collection list loads.
Flickable {
    id: root

    contentHeight: cards.implicitHeight + 16
    boundsBehavior: Flickable.DragOverBounds

    Column {
        id: cards
        x: 16
        y: 8
        width: root.width - 32
        spacing: 16
        Repeater {
            model: 4
            delegate: Rectangle {
                width: cards.width
                height: 88
                radius: 16
                color: Theme.colors.surfaceContainer
                Row {
                    x: 12
                    y: 12
                    spacing: 8
                    Rectangle { width: 40; height: 40; radius: 12; color: Theme.colors.surfaceContainerHighest }
                    Column {
                        spacing: 6
                        readonly property real room: cards.width - 72
                        Rectangle { width: parent.room * 0.6; height: 16; radius: 4; color: Theme.colors.surfaceContainerHighest }
                        Rectangle { width: parent.room * 0.9; height: 12; radius: 4; color: Theme.colors.surfaceContainerHighest }
                        Rectangle { width: 80; height: 24; radius: 4; color: Theme.colors.surfaceContainerHighest }
                    }
                }
            }
        }
    }
}
