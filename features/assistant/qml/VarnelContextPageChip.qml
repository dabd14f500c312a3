import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The collection page (or the record on it) the next message is about: a pill with the
// icon in a circle and the label. It has no action.
Rectangle {
    id: root

    required property string icon
    required property string label

    objectName: "varnelContextPageChip"
    implicitHeight: 28
    implicitWidth: row.implicitWidth + 13
    radius: height / 2
    color: Theme.colors.surfaceContainerHigh

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.leftMargin: 3
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Rectangle {
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            radius: 11
            color: Theme.colors.primaryContainer
            AppIcon {
                anchors.centerIn: parent
                name: root.icon
                size: 14
                color: Theme.colors.onPrimaryContainer
            }
        }
        AppText {
            objectName: "varnelContextPageLabel"
            Layout.maximumWidth: 140
            text: root.label
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            textStyle: Theme.typography.labelMedium
        }
    }
}
