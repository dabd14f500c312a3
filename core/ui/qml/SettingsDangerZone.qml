import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The danger zone of a settings pane: the heading in the error colour with the
// description below it, and at the end a compact button in the error colour.
RowLayout {
    id: root

    property string heading: "Danger zone"
    property string description
    property string buttonLabel
    property var pressHandler: null

    Layout.fillWidth: true
    spacing: 16

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        // Both texts wrap, so that a narrow pane keeps the zone and its button inside it.
        AppText {
            Layout.fillWidth: true
            text: root.heading
            color: Theme.colors.error
            textStyle: Theme.typography.titleMediumEmphasized
            wrapMode: Text.Wrap
        }
        AppText {
            Layout.fillWidth: true
            text: root.description
            color: Theme.colors.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }
    AppButton {
        objectName: "settingsDangerButton"
        text: root.buttonLabel
        type: AppButton.Secondary
        buttonColor: AppButton.ColorError
        spacing: AppButton.Compact
        pressHandler: root.pressHandler
    }
}
