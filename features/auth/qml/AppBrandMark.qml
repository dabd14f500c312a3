import QtQuick
import Pellum.Ui

// The logo beside the product word.
Row {
    id: root

    property real logoSize: 48
    property real wordSize: 28
    property real gap: 20

    spacing: gap

    Rectangle {
        width: root.logoSize
        height: root.logoSize
        radius: root.logoSize * 0.28
        color: Theme.colors.primary
        anchors.verticalCenter: parent.verticalCenter
        Text {
            anchors.centerIn: parent
            text: "P"
            color: Theme.colors.onPrimary
            font.family: "Comfortaa"
            font.pixelSize: root.logoSize * 0.62
            font.weight: 700
        }
    }
    Text {
        text: "Pellum"
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.colors.onSurface
        font.family: "Comfortaa"
        font.pixelSize: root.wordSize
        font.weight: 700
    }
}
