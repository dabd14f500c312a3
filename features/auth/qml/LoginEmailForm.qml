import QtQuick
import Pellum.Ui
import Pellum.Features.Auth

// The address field and the button. Errors show only after the first submission, and
// then follow every edit.
Column {
    id: root

    property bool isLoading: false
    property bool submitted: false
    property string validationText
    property alias text: field.text
    signal submitRequested(string address)
    readonly property real windowWidth: Window.window ? Window.window.width : width
    // Never wider than the card it sits in: 40 % of a wide window can exceed the card.
    readonly property real controlWidth: windowWidth > 1024 ? Math.min(windowWidth * 0.4, 500, width) : width

    function submit() {
        if (isLoading)
            return
        form.unfocusAll()
        submitted = true
        validationText = AuthValidation.emailError(field.text)
        if (validationText.length === 0) {
            submitRequested(field.text.trim().toLowerCase())
        } else {
            Snackbars.showError(AuthTexts.t(validationText))
        }
    }

    spacing: 0

    FormRegistry { id: form }

    AppInputField {
        id: field
        objectName: "emailField"
        width: root.controlWidth
        form: form
        focusNode: form.focusNode("email")
        label: AuthTexts.t("auth.email_login.email_label")
        isRequired: true
        hintText: AuthTexts.t("auth.email_login.email_hint")
        fieldType: InputStyle.Email
        type: InputStyle.Fill
        density: InputStyle.Normal
        autofocus: true
        errorText: root.submitted && root.validationText.length > 0 ? AuthTexts.t(root.validationText) : ""
        onChanged: if (root.submitted) root.validationText = AuthValidation.emailError(field.text)
        onSubmitted: root.submit()
    }
    Item { width: 1; height: 12 }
    AppButton {
        objectName: "getStartedButton"
        width: root.controlWidth
        text: AuthTexts.t("auth.email_login.get_started")
        type: AppButton.Primary
        isLoading: root.isLoading
        pressHandler: root.isLoading ? null : function () { root.submit() }
    }
    Item { width: 1; height: 12 }
}
