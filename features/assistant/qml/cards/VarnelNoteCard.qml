import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The plain card the fill and run notes of the transcript share: an icon beside a title and
// a muted line under it.
Rectangle {
    id: root
    property string icon: "check_circle"
    property string title
    property string line

    implicitHeight: content.implicitHeight + 2 * Theme.spaceS
    radius: Theme.radiusM
    color: Theme.colors.surfaceContainer

    RowLayout {
        id: content
        x: Theme.spaceS
        y: Theme.spaceS
        width: parent.width - 2 * Theme.spaceS
        spacing: Theme.spaceS
        AppIcon {
            Layout.alignment: Qt.AlignTop
            name: root.icon
            size: 18
            color: Theme.colors.onSurfaceVariant
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText {
                objectName: "varnelNoteCardTitle"
                Layout.fillWidth: true
                visible: text.length > 0
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.title
                textStyle: Theme.typography.bodyMediumEmphasized
            }
            AppText {
                objectName: "varnelNoteCardLine"
                Layout.fillWidth: true
                visible: text.length > 0
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.line
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
        }
    }
}
