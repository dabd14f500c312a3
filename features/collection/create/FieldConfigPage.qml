import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The field configuration in draft mode: name, description and primary; saving checks
// them and goes back. The settings of each kind are added here by the field settings.
ColumnLayout {
    id: root

    required property var form
    required property var t

    spacing: Theme.spaceM
    AppInputField {
        id: name
        objectName: "fieldNameInput"
        Layout.fillWidth: true
        label: root.t("collections.field_name")
        text: root.form.editingName
        errorText: root.form.fieldNameError
        autofocus: true
    }
    AppInputField {
        id: description
        objectName: "fieldDescriptionInput"
        Layout.fillWidth: true
        label: root.t("collections.field_description_label")
        hintText: root.t("collections.field_description_hint")
        maxLines: 3
        text: root.form.editingDescription
        errorText: root.form.fieldDescriptionError
    }
    RowLayout {
        Layout.fillWidth: true
        AppText { Layout.fillWidth: true; text: root.t("collections.settings_menu.set_as_primary") }
        Switch { id: primary; objectName: "fieldPrimarySwitch"; checked: root.form.editingPrimary }
    }
    AppButton {
        objectName: "saveFieldButton"
        Layout.fillWidth: true
        text: root.t("common.save")
        pressHandler: function () { root.form.saveField(name.text, description.text, primary.checked) }
    }
}
