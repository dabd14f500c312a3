import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// An empty state: icon, title, description and, when both are given, an action button.
Item {
    id: root

    property string icon: "inventory_2"
    property string title
    property string description
    property string actionLabel
    property string actionIcon
    property var action: null
    property real endInset: 0

    Flickable {
        anchors.fill: parent
        anchors.rightMargin: root.endInset
        contentHeight: Math.max(height, column.implicitHeight + 48)
        clip: true
        ColumnLayout {
            id: column
            anchors.centerIn: parent
            width: Math.min(400, parent.width - 48)
            spacing: 8
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 64
                height: 64
                radius: 16
                color: Theme.colors.primaryContainer
                AppIcon {
                    anchors.centerIn: parent
                    name: root.icon
                    size: 32
                    color: Theme.colors.onPrimaryContainer
                }
            }
            AppText {
                objectName: "emptyTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                textStyle: Theme.typography.titleMediumEmphasized
                wrapMode: Text.Wrap
            }
            AppText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.description
                color: Theme.colors.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            AppButton {
                objectName: "emptyAction"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                visible: root.actionLabel.length > 0 && typeof root.action === "function"
                text: root.actionLabel
                icon: root.actionIcon
                pressHandler: function () { root.action() }
            }
        }
    }
}
