import QtQuick
import Pellum.Ui

// A small count badge: the count in a pill, "99+" above 99; a dot when `asDot`.
Rectangle {
    id: root

    property int count: 0
    property bool asDot: false

    visible: count > 0
    color: Theme.colors.primary
    height: asDot ? 8 : 16
    width: asDot ? 8 : Math.max(16, label.implicitWidth + 8)
    radius: height / 2

    Text {
        id: label
        anchors.centerIn: parent
        visible: !root.asDot
        // The owner names the count with its meaning.
        Accessible.ignored: true
        text: root.count > 99 ? "99+" : String(root.count)
        color: Theme.colors.onPrimary
        font.pixelSize: 10
        font.weight: Font.DemiBold
    }
}
