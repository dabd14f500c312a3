import QtQuick
import Pellum.Ui

// The selection mark of a question's option: a square with a check for several answers, a
// circle with a dot for one; filled in the accent colour when selected.
Rectangle {
    id: root

    property bool multi: false
    property bool selected: false
    //! The tertiary role instead of the primary one.
    property bool accent: false

    readonly property color markColor: accent ? Theme.colors.tertiary : Theme.colors.primary
    readonly property color onMarkColor: accent ? Theme.colors.onTertiary : Theme.colors.onPrimary
    readonly property int size: 18
    readonly property int animationMs: 150

    implicitWidth: size
    implicitHeight: size
    radius: multi ? 4 : size / 2
    color: selected ? markColor : "transparent"
    border.width: 1.5
    border.color: selected ? markColor : Theme.colors.outline
    Accessible.ignored: true

    Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: root.animationMs } }
    Behavior on border.color { enabled: !Theme.changing; ColorAnimation { duration: root.animationMs } }

    AppIcon {
        objectName: "varnelAskMarkCheck"
        anchors.centerIn: parent
        visible: root.multi
        name: "check"
        size: 12
        color: root.onMarkColor
        opacity: root.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: root.animationMs } }
    }
    Rectangle {
        objectName: "varnelAskMarkDot"
        anchors.centerIn: parent
        visible: !root.multi
        width: 6
        height: 6
        radius: 3
        color: root.onMarkColor
        opacity: root.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: root.animationMs } }
    }
}
