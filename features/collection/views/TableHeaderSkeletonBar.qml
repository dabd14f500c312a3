import QtQuick
import Pellum.Ui

// A placeholder bar: the given size, or a fraction of the available width.
Rectangle {
    property real widthFraction: -1
    property real availableWidth: parent ? parent.width : 0
    property color barColor: Theme.colors.surfaceContainerHighest

    width: widthFraction >= 0 ? availableWidth * widthFraction : implicitWidth
    height: 12
    radius: 4
    color: barColor
}
