import QtQuick
import Pellum.Ui

// A short label on a rounded background in the secondary-container colours.
Rectangle {
    id: root

    property string text

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: 8
    color: Theme.colors.secondaryContainer

    AppText {
        id: label
        anchors.centerIn: parent
        text: root.text
        textStyle: Theme.typography.labelSmall
        color: Theme.colors.onSecondaryContainer
    }
}
