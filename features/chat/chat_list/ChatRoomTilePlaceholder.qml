import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The row of a room that is not read yet, and of the chat home's loading skeleton: the
// shapes of a room tile at its exact 78 height.
Item {
    id: root

    readonly property color fill: Theme.colors.surfaceContainerHighest

    implicitHeight: 78
    height: 78

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 12
        Rectangle {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 22
            color: root.fill
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 14
                radius: 6
                color: root.fill
            }
            Rectangle {
                Layout.preferredWidth: root.width * 0.6
                Layout.maximumWidth: parent.width
                Layout.preferredHeight: 12
                radius: 6
                color: root.fill
            }
        }
        Rectangle {
            Layout.preferredWidth: 10
            Layout.preferredHeight: 10
            radius: 5
            color: root.fill
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.leftMargin: 68
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.withAlpha(Theme.colors.onSurfaceVariant, 25)
    }
}
