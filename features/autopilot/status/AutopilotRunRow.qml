import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// One line of a run: its status mark (a ring while in progress, a check, a warning or a
// stop) beside its label and status text.
RowLayout {
    id: root

    required property var row

    spacing: 8

    Item {
        objectName: "runRowMark"
        implicitWidth: 16
        implicitHeight: 16
        AutopilotProgressRing {
            anchors.fill: parent
            visible: root.row.mark === "progress"
            value: root.row.progress
        }
        AppIcon {
            anchors.centerIn: parent
            visible: root.row.mark !== "progress"
            size: 16
            name: root.row.mark === "check" ? "check_circle" : root.row.mark === "stop" ? "stop_circle" : "warning"
            color: root.row.mark === "check" ? Theme.colors.success
                   : root.row.mark === "stop" ? Theme.colors.onSurfaceVariant : Theme.colors.warning
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        AppText {
            objectName: "runRowLabel"
            Layout.fillWidth: true
            text: root.row.label
            textStyle: Theme.typography.bodyMediumEmphasized
            elide: Text.ElideRight
        }
        AppText {
            objectName: "runRowText"
            Layout.fillWidth: true
            text: root.row.text
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
            elide: Text.ElideRight
        }
    }
}
