import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Settings

// The invite of a team member: the address (checked only on submit) and a free designation.
// A sent invite says `sent`; a failed one keeps the form and what was typed.
ColumnLayout {
    id: root

    property WorkspaceSettings workspace: null
    property bool sending: false
    property string emailErrorKey

    signal sent()

    function t(key, args) { return workspace && workspace.controller ? workspace.controller.t(key, args || []) : key }

    function submit() {
        if (sending || !workspace)
            return
        emailErrorKey = workspace.emailError(email.text)
        if (emailErrorKey.length > 0)
            return
        sending = true
        workspace.sendInvite(email.text, designation.text, function (ok) {
            root.sending = false
            if (!root.visible)
                return
            if (ok) {
                Snackbars.showSuccess(root.t("user_invites.create_success"))
                root.sent()
            } else {
                Snackbars.showError(root.t("user_invites.create_failed"))
            }
        })
    }

    objectName: "teamInviteForm"
    spacing: 16

    AppText {
        text: root.t("user_invites.invite_title")
        textStyle: Theme.typography.titleMediumEmphasized
    }
    AppInputField {
        id: email
        objectName: "inviteEmail"
        Layout.fillWidth: true
        label: root.t("user_invites.email_label")
        fieldType: InputStyle.Email
        autofocus: true
        enabled: !root.sending
        errorText: root.emailErrorKey.length > 0 ? root.t(root.emailErrorKey) : ""
    }
    AppInputField {
        id: designation
        objectName: "inviteDesignation"
        Layout.fillWidth: true
        label: root.t("user_invites.designation_label")
        enabled: !root.sending
    }
    AppButton {
        objectName: "inviteSubmit"
        Layout.fillWidth: true
        isFullWidth: true
        text: root.t("user_invites.invite_button")
        isLoading: root.sending
        pressHandler: function () { root.submit() }
    }
}
