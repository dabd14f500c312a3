import QtQuick
import Pellum.Ui

// A red pill with a count; nothing at all (zero size) below 1, "99+" from 100 on.
Rectangle {
    id: root

    property int count: 0
    readonly property string text: count >= 100 ? "99+" : String(count)
    readonly property bool shown: count >= 1

    visible: shown
    implicitWidth: shown ? Math.max(18, label.implicitWidth + 10) : 0
    implicitHeight: shown ? 18 : 0
    width: implicitWidth
    height: implicitHeight
    radius: 9
    color: Theme.colors.error

    AppText {
        id: label
        anchors.centerIn: parent
        text: root.text
        textStyle: Theme.typography.labelSmall
        weight: 600
        lineHeightMode: Text.ProportionalHeight
        lineHeight: 1.0
        color: Theme.colors.onError
    }
}
