import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The collection screen's shape while its collection is not known on this device yet.
ColumnLayout {
    id: root

    property bool mobileShell: false
    readonly property color barColor: Theme.colors.surfaceContainerHighest

    spacing: 8

    Item { implicitHeight: root.mobileShell ? 12 : 8 }
    Rectangle {
        visible: root.mobileShell
        Layout.leftMargin: 8
        width: 32; height: 32; radius: 16; color: root.barColor
    }
    RowLayout {
        Layout.leftMargin: 16
        spacing: 4
        Rectangle { width: 32; height: 32; radius: 12; color: root.barColor }
        Rectangle { width: 140; height: 20; radius: 4; color: root.barColor }
    }
    RowLayout {
        Layout.leftMargin: root.mobileShell ? 8 : 16
        Layout.rightMargin: 16
        Layout.fillWidth: true
        spacing: 4
        Rectangle { visible: !root.mobileShell; width: 64; height: 32; radius: 4; color: root.barColor }
        Rectangle { visible: !root.mobileShell; width: 64; height: 32; radius: 4; color: root.barColor }
        Item { Layout.fillWidth: true }
        Repeater {
            model: 3
            delegate: Rectangle { width: 32; height: 32; radius: 16; color: root.barColor }
        }
        Rectangle { width: 90; height: 36; radius: 4; color: root.barColor }
    }
    Rectangle { Layout.fillWidth: true; height: 1 / Screen.devicePixelRatio; color: Theme.colors.outlineVariant }
    TableSkeletonView { Layout.fillWidth: true; Layout.fillHeight: true }
}
