import QtQuick
import Pellum.Ui

// A table shape while the collection is not known yet: heading and eight rows of four cells.
Column {
    id: root

    readonly property var fractions: [0.7, 0.5, 0.6, 0.4]

    Repeater {
        model: 9
        delegate: Column {
            width: root.width
            Row {
                width: root.width
                Repeater {
                    model: 4
                    delegate: Item {
                        required property int index
                        width: root.width / 4
                        height: 44
                        TableHeaderSkeletonBar {
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            availableWidth: parent.width - 20
                            widthFraction: root.fractions[parent.index]
                        }
                        Rectangle {
                            anchors.right: parent.right
                            width: 1 / Screen.devicePixelRatio
                            height: parent.height
                            color: Theme.colors.outlineVariant
                        }
                    }
                }
            }
            Rectangle { width: root.width; height: 1 / Screen.devicePixelRatio; color: Theme.colors.outlineVariant }
        }
    }
}
