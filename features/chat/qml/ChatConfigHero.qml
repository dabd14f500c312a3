import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The opening block of a set-up page: an icon tile, a title and a subtitle, aligned to the
// start; error colours when `destructive`.
ColumnLayout {
    id: root

    property string icon
    property string title
    property string subtitle
    property bool destructive: false

    spacing: 12

    Rectangle {
        objectName: "chatConfigHeroTile"
        implicitWidth: 52
        implicitHeight: 52
        radius: 14
        color: root.destructive ? Theme.colors.errorContainer : Theme.colors.primaryContainer
        AppIcon {
            anchors.centerIn: parent
            name: root.icon
            size: 28
            color: root.destructive ? Theme.colors.error : Theme.colors.primary
        }
    }
    AppText {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: root.title
        textStyle: Theme.typography.emphasized("headlineSmall")
    }
    AppText {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: root.subtitle
        color: Theme.colors.onSurfaceVariant
        textStyle: Theme.typography.bodyMedium
    }
}
