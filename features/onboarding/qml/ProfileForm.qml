import QtQuick
import Pellum.Ui
import Pellum.Features.Onboarding

// Full name, username with the proposed usernames, and country. The field checks stay
// quiet until the first submission.
Column {
    id: root

    property ProfileController controller: null
    property FormRegistry form: null
    property bool isLoading: false
    property bool nameTyped: false
    property bool usernameTyped: false
    signal submitRequested()

    width: parent ? parent.width : implicitWidth
    spacing: 0

    function applyPrefill() {
        if (!controller)
            return
        if (!nameTyped && nameField.text !== controller.fullName)
            nameField.text = controller.fullName
        if (!usernameTyped && usernameField.text !== controller.username)
            usernameField.text = controller.username
    }
    Connections {
        target: root.controller
        function onChanged() { root.applyPrefill() }
    }
    Component.onCompleted: applyPrefill()

    TextFilter { id: usernameFilter; allowed: "[a-zA-Z0-9_.-]" }

    AppText {
        text: OnboardingTexts.t("auth.complete_profile.full_name")
        textStyle: Theme.typography.labelSmall
    }
    Item { width: 1; height: 4 }
    AppInputField {
        id: nameField
        objectName: "fullNameField"
        form: root.form
        focusNode: root.form ? root.form.focusNode("fullName") : null
        hintText: OnboardingTexts.t("auth.complete_profile.full_name_hint")
        enabled: !root.isLoading
        type: InputStyle.Fill
        density: InputStyle.Compact
        fieldType: InputStyle.Text
        autofocus: true
        validator: function (text) {
            return root.controller && root.controller.submitted && root.controller.fullName.trim().length === 0
                    ? OnboardingTexts.t("auth.complete_profile.error_name_empty") : ""
        }
        onChanged: function (text) {
            const capitalized = OnboardingTexts.capitalizeWords(text)
            if (capitalized !== text) {
                const at = input.cursorPosition
                nameField.text = capitalized
                input.cursorPosition = at
            }
            root.nameTyped = true
            if (root.controller)
                root.controller.nameChanged(capitalized)
            if (errorText.length > 0)
                validate()
        }
        onSubmitted: if (root.form) root.form.focusNode("username").requestFocus()
    }
    Item { width: 1; height: 12 }
    AppText {
        text: OnboardingTexts.t("auth.complete_profile.username")
        textStyle: Theme.typography.labelSmall
    }
    Item { width: 1; height: 4 }
    AppInputField {
        id: usernameField
        objectName: "usernameField"
        form: root.form
        focusNode: root.form ? root.form.focusNode("username") : null
        hintText: OnboardingTexts.t("auth.complete_profile.username_hint")
        enabled: !root.isLoading
        type: InputStyle.Fill
        density: InputStyle.Compact
        fieldType: InputStyle.Text
        inputFilter: usernameFilter
        validator: function (text) {
            return root.controller && root.controller.submitted && root.controller.username.trim().length === 0
                    ? OnboardingTexts.t("auth.complete_profile.error_username_empty") : ""
        }
        onChanged: function (text) {
            root.usernameTyped = true
            if (root.controller)
                root.controller.usernameChanged(text)
            if (errorText.length > 0)
                validate()
        }
        onSubmitted: root.submitRequested()
    }
    Item {
        width: 1; height: 8
        visible: takenLine.visible
    }
    AppText {
        id: takenLine
        objectName: "usernameTakenLine"
        width: parent.width
        visible: root.controller !== null && root.controller.errorMessage.toLowerCase().indexOf("username") >= 0
        text: OnboardingTexts.t("auth.complete_profile.error_username_taken")
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.error
        wrapMode: Text.Wrap
    }
    Item {
        width: 1; height: 8
        visible: chips.visible
    }
    Flow {
        id: chips
        objectName: "usernameSuggestions"
        width: parent.width
        spacing: 8
        visible: root.controller !== null && root.controller.suggestions.length > 0
        Repeater {
            model: root.controller ? root.controller.suggestions : []
            Rectangle {
                required property string modelData
                objectName: "suggestion_" + modelData
                Accessible.role: Accessible.Button
                Accessible.name: modelData
                Accessible.onPressAction: if (!root.isLoading) choose()
                radius: 8
                color: Theme.colors.surfaceContainerHighest
                implicitWidth: chipText.implicitWidth + 24
                implicitHeight: chipText.implicitHeight + 12
                AppText {
                    id: chipText
                    anchors.centerIn: parent
                    Accessible.ignored: true
                    text: parent.modelData
                    font.pixelSize: 12
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    enabled: !root.isLoading
                    onClicked: parent.choose()
                }
                function choose() {
                    usernameField.text = modelData
                    root.usernameTyped = true
                    if (root.controller)
                        root.controller.usernameChanged(modelData)
                }
            }
        }
    }
    Item { width: 1; height: 12 }
    AppText {
        text: OnboardingTexts.t("auth.complete_profile.country")
        textStyle: Theme.typography.labelSmall
    }
    Item { width: 1; height: 4 }
    CountryPickerField {
        objectName: "countryField"
        width: parent.width
        selectedCode: root.controller ? root.controller.country : ""
        hintText: OnboardingTexts.t("auth.complete_profile.country_hint")
        label: OnboardingTexts.t("auth.complete_profile.country")
        enabled: !root.isLoading
        onCountryChosen: function (code) { if (root.controller) root.controller.countryChanged(code) }
    }
    Item {
        width: 1; height: 8
        visible: countryLine.visible
    }
    AppText {
        id: countryLine
        objectName: "countryEmptyLine"
        visible: root.controller !== null && root.controller.submitted && root.controller.country.length === 0
        text: OnboardingTexts.t("auth.complete_profile.error_country_empty")
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.error
    }
}
