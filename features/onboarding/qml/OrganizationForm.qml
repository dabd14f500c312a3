import QtQuick
import Pellum.Ui
import Pellum.Features.Onboarding

// The workspace name. A suggestion that arrives after the screen opened fills the field
// only while the user has not typed into it (or emptied it again).
Column {
    id: root

    property OrganisationController controller: null
    property FormRegistry form: null
    property bool typed: false

    width: parent ? parent.width : implicitWidth
    spacing: 0

    function onControllerChanged() {
        if (controller && !typed && nameField.text !== controller.name) {
            nameField.text = controller.name
            typed = false
        }
    }
    Connections {
        target: root.controller
        function onChanged() { root.onControllerChanged() }
    }
    Component.onCompleted: { if (controller) nameField.text = controller.name; typed = false }

    AppText {
        text: OnboardingTexts.t("auth.create_organization.company_name")
        textStyle: Theme.typography.labelSmall
    }
    Item { width: 1; height: 4 }
    AppInputField {
        id: nameField
        objectName: "workspaceNameField"
        form: root.form
        hintText: OnboardingTexts.t("auth.create_organization.company_name_hint")
        type: InputStyle.Fill
        density: InputStyle.Compact
        fieldType: InputStyle.Text
        validator: function (text) {
            return text.trim().length === 0 ? OnboardingTexts.t("auth.create_organization.company_name") : ""
        }
        onChanged: function (text) {
            const capitalized = OnboardingTexts.capitalizeWords(text)
            if (capitalized !== text) {
                const at = input.cursorPosition
                nameField.text = capitalized
                input.cursorPosition = at
            }
            root.typed = capitalized.length > 0
            if (root.controller)
                root.controller.nameChanged(capitalized)
            if (errorText.length > 0)
                validate()
        }
    }
}
