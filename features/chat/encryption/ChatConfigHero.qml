import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The head of a set-up page: an icon in a rounded tile, a title and a subtitle; in the
// error colours when `destructive`.
ColumnLayout {
    id: root

    property string icon
    property string title
    property string subtitle
    property bool destructive: false

    spacing: 12

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 64
        implicitHeight: 64
        radius: 16
        color: root.destructive ? Theme.colors.errorContainer : Theme.colors.primaryContainer
        AppIcon {
            anchors.centerIn: parent
            name: root.icon
            size: 32
            color: root.destructive ? Theme.colors.onErrorContainer : Theme.colors.onPrimaryContainer
        }
    }
    AppText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: root.title
        textStyle: Theme.typography.titleLarge
    }
    AppText {
        Layout.fillWidth: true
        visible: root.subtitle !== ""
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: root.subtitle
        color: Theme.colors.onSurfaceVariant
    }
}
