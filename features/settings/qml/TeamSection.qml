import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Settings

// The workspace's team: its members with their role pill, then the invites not accepted
// yet (expired ones too) with their revoke, and the invite form in a dialog.
SettingsPane {
    id: root

    property SettingsController controller: null
    property bool embedded: false
    readonly property WorkspaceSettings workspace: workspace

    function t(key, args) { return controller ? controller.t(key, args || []) : key }

    objectName: "teamSection"
    title: t("settings.team.title")
    subtitle: t("settings.team.subtitle")
    // The title stays even when the section is embedded.
    showTitle: true
    action: Component {
        AppButton {
            objectName: "teamInvite"
            type: AppButton.Secondary
            spacing: AppButton.Compact
            icon: "add"
            text: root.t("settings.team.invite")
            pressHandler: function () { root.openInvite() }
        }
    }

    WorkspaceSettings { id: workspace; controller: root.controller }

    function openInvite() {
        const dialog = inviteDialog.createObject(root)
        dialog.open()
        return dialog
    }

    function revoke(index) {
        workspace.revokeInvite(index, function (ok) {
            if (!root.visible)
                return
            if (ok)
                Snackbars.showSuccess(t("settings.team.revoked"))
            else
                Snackbars.showError(t("settings.team.revoke_failed"))
        })
    }

    Component {
        id: inviteDialog
        SettingsFormDialog {
            id: dialog
            objectName: "teamInviteDialog"
            maxWidth: 420
            form: Component {
                TeamInviteForm {
                    workspace: root.workspace
                    onSent: dialog.close()
                }
            }
        }
    }

    SettingsCard {
        objectName: "teamCard"
        AppText {
            objectName: "teamEmpty"
            visible: workspace.memberRows.length === 0 && workspace.inviteRows.length === 0
            text: root.t("settings.team.empty")
            color: Theme.colors.onSurfaceVariant
        }
        Repeater {
            model: workspace.memberRows
            delegate: RowLayout {
                required property var modelData
                required property int index
                objectName: "teamMember_" + index
                Layout.fillWidth: true
                spacing: 12
                AppAvatar {
                    size: 36
                    name: modelData.avatarName
                    imageUrl: modelData.pictureUrl
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        AppText {
                            objectName: "teamMemberName"
                            Layout.fillWidth: true
                            text: modelData.name
                            textStyle: Theme.typography.bodyMediumEmphasized
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        SettingsPill { objectName: "teamMemberPill"; text: modelData.pill }
                    }
                    AppText {
                        objectName: "teamMemberEmail"
                        Layout.fillWidth: true
                        text: modelData.email
                        color: Theme.colors.onSurfaceVariant
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }
        Repeater {
            model: workspace.inviteRows
            delegate: RowLayout {
                required property var modelData
                objectName: "teamInvite_" + modelData.index
                Layout.fillWidth: true
                spacing: 12
                AppAvatar {
                    size: 36
                    name: modelData.avatarName
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        AppText {
                            objectName: "teamInviteEmail"
                            Layout.fillWidth: true
                            text: modelData.email
                            textStyle: Theme.typography.bodyMediumEmphasized
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        SettingsPill { text: root.t("settings.team.invited") }
                    }
                    AppText {
                        objectName: "teamInviteDesignation"
                        visible: modelData.designation.length > 0
                        Layout.fillWidth: true
                        text: modelData.designation
                        color: Theme.colors.onSurfaceVariant
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                AppButton {
                    objectName: "teamRevoke"
                    type: AppButton.Text
                    spacing: AppButton.Compact
                    buttonColor: AppButton.ColorError
                    text: root.t("settings.team.revoke")
                    pressHandler: function () { root.revoke(modelData.index) }
                }
            }
        }
    }
}
