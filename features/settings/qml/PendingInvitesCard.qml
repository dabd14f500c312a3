import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Settings

// The workspaces that have invited the user: one row per invite with Decline and Accept.
// An answered invite leaves the list when the controller reloads.
SettingsCard {
    id: root

    property SettingsController controller: null

    function t(key, args) { return controller ? controller.t(key, args || []) : key }

    objectName: "pendingInvitesCard"
    title: t("settings.invites.title")
    subtitle: t("settings.invites.subtitle")

    function answer(index, accept) {
        controller.answerInvite(index, accept, function (ok) {
            if (!root.visible)
                return
            if (ok)
                Snackbars.showSuccess(t(accept ? "settings.invites.accepted" : "settings.invites.declined"))
            else
                Snackbars.showError(t(accept ? "settings.invites.accept_failed" : "settings.invites.decline_failed"))
        })
    }

    Repeater {
        model: root.controller ? root.controller.inviteRows : []
        delegate: RowLayout {
            required property var modelData
            objectName: "inviteRow_" + modelData.index
            Layout.fillWidth: true
            spacing: 12
            AppAvatar {
                size: 36
                name: modelData.avatarName
                backgroundColor: Theme.colors.primaryContainer
                foregroundColor: Theme.colors.onPrimaryContainer
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppText {
                    objectName: "inviteWorkspaceName"
                    Layout.fillWidth: true
                    text: modelData.workspaceName
                    textStyle: Theme.typography.bodyMediumEmphasized
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    objectName: "inviteInviter"
                    visible: modelData.inviterName.length > 0
                    Layout.fillWidth: true
                    text: root.t("auth.invitation.invited_by", [modelData.inviterName])
                    color: Theme.colors.onSurfaceVariant
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            AppButton {
                objectName: "inviteDecline"
                type: AppButton.Text
                text: root.t("settings.invites.decline")
                pressHandler: function () { root.answer(modelData.index, false) }
            }
            AppButton {
                objectName: "inviteAccept"
                text: root.t("settings.invites.accept")
                pressHandler: function () { root.answer(modelData.index, true) }
            }
        }
    }
}
