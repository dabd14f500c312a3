import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The autopilot's own settings, how often it runs and how far back its watches read, each
// saved as soon as it is chosen. A dialog at most 458 wide and 90 % of the window high, or
// a sheet from the bottom edge in the narrow shell. It destroys itself once closed.
Popup {
    id: root

    property AutopilotHost host: null
    property bool narrowShell: false
    readonly property AutopilotEditState editState: editState

    function t(key) { return root.host ? root.host.t(key) : key }

    objectName: "autopilotEditDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: narrowShell ? (parent ? parent.width : 0) : Math.min(458, (parent ? parent.width : 0) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : 0) * 0.9)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (narrowShell ? parent.height - height : (parent.height - height) / 2) : 0
    padding: 20
    onClosed: root.destroy()

    background: Rectangle {
        radius: 20
        color: Theme.colors.surfaceContainerLow
    }

    AutopilotEditState {
        id: editState
        host: root.host
    }

    contentItem: ColumnLayout {
        spacing: 16
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppText {
                    objectName: "editTitle"
                    Layout.fillWidth: true
                    text: root.t("settings.ai_autopilot.manage_title")
                    textStyle: Theme.typography.titleLargeEmphasized
                    elide: Text.ElideRight
                }
                AppText {
                    Layout.fillWidth: true
                    text: root.t("settings.ai_autopilot.manage_subtitle")
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
            AppIconButton {
                objectName: "editClose"
                icon: "close"
                tooltip: root.t("common.close")
                pressHandler: function () { root.close() }
            }
        }
        AutopilotChoiceCard {
            name: "editCadence"
            title: root.t("settings.ai_autopilot.schedule")
            body: root.t("settings.ai_autopilot.schedule_body")
            choice: root.host ? root.host.cadenceText(editState.cadenceHours) : ""
            choices: root.host ? root.host.cadenceMenu() : []
            menuEnabled: !editState.busy
            choose: function (hours) { editState.chooseCadence(hours) }
        }
        AutopilotChoiceCard {
            name: "editCatchUp"
            title: root.t("settings.ai_autopilot.past_messages")
            body: root.t("settings.ai_autopilot.past_messages_body")
            choice: root.host ? root.host.catchUpText(editState.catchUp) : ""
            choices: root.host ? root.host.catchUpMenu() : []
            menuEnabled: editState.catchUpEnabled
            choose: function (count) { editState.chooseCatchUp(count) }
        }
    }
}
