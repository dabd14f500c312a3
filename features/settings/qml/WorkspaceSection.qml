import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Settings

// The current workspace: its logo, name, business location, creator and creation day, and
// its deletion, which after a confirmation restarts at the splash. Nothing shows without a
// current workspace.
SettingsPane {
    id: root

    property SettingsController controller: null
    property bool embedded: false
    //! Sent to "/splash" once the workspace is deleted.
    property var router: null
    readonly property WorkspaceSettings workspace: workspace

    function t(key, args) { return controller ? controller.t(key, args || []) : key }

    objectName: "workspaceSection"
    title: t("settings.workspace.title")
    subtitle: t("settings.workspace.subtitle")
    showTitle: !embedded
    visible: !!controller && controller.hasWorkspace

    WorkspaceSettings { id: workspace; controller: root.controller }

    function saveName(text) {
        if (text.trim().length === 0) {
            Snackbars.showError(t("settings.workspace.name_required"))
            return false
        }
        return new Promise(function (resolve) {
            workspace.saveName(text, function (saved) {
                if (root.visible) {
                    if (saved)
                        Snackbars.showSuccess(t("settings.workspace.name_updated"))
                    else
                        Snackbars.showError(t("settings.workspace.update_failed"))
                }
                resolve(saved)
            })
        })
    }

    function pickLogo() {
        workspace.chooseLogo(function (outcome) {
            if (!root.visible)
                return
            if (outcome === "unsupported")
                Snackbars.showError(t("settings.image.unsupported"))
            else if (outcome === "saved")
                Snackbars.showSuccess(t("settings.workspace.logo_updated"))
            else if (outcome === "failed")
                Snackbars.showError(t("settings.workspace.update_failed"))
        })
    }

    function confirmDelete() {
        if (!controller || !controller.hasWorkspace)
            return
        const uid = workspace.workspaceUid
        const name = controller.workspaceName
        let deleted = false
        AppDialog.showConfirmationDialog(root, {
            title: t("settings.workspace.delete"),
            message: t("settings.workspace.delete_message", [name]),
            confirmButtonText: t("settings.workspace.delete"),
            cancelButtonText: t("common.cancel"),
            isDestructive: true,
            icon: "delete",
            disableAllButtonsWhileLoading: true,
            confirmAction: function () {
                return new Promise(function (resolve) {
                    workspace.deleteWorkspace(function (ok) {
                        deleted = ok
                        resolve()
                    })
                })
            }
        }).then(function (answer) {
            if (answer !== true) {
                controller.trackWorkspaceDeleteCancelled(uid, name)
                return
            }
            if (deleted) {
                if (root.router)
                    root.router.go("/splash")
            } else if (root.visible) {
                Snackbars.showError(t("settings.workspace.delete_failed"))
            }
        })
    }

    SettingsCard {
        SettingsRow {
            label: root.t("settings.workspace.logo")
            trailing: Component {
                SettingsAvatarPicker {
                    objectName: "workspaceLogo"
                    size: 48
                    name: root.controller ? root.controller.workspaceName : ""
                    imageUrl: root.controller ? root.controller.workspaceLogoUrl : ""
                    tapHandler: function () { root.pickLogo() }
                }
            }
        }
        SettingsEditableRow {
            objectName: "workspaceName"
            label: root.t("settings.workspace.name")
            value: root.controller ? root.controller.workspaceName : ""
            notSetText: root.t("settings.account.not_set")
            formatter: function (text) { return SettingsController.capitalizeWords(text) }
            saveHandler: function (text) { return root.saveName(text) }
        }
        SettingsRow {
            objectName: "workspaceLocation"
            label: root.t("settings.workspace.location")
            value: workspace.location
        }
        SettingsRow {
            objectName: "workspaceCreator"
            label: root.t("settings.workspace.created_by")
            trailing: Component {
                RowLayout {
                    spacing: 8
                    AppAvatar {
                        size: 20
                        name: workspace.creatorName.length > 0 ? workspace.creatorName : "?"
                        imageUrl: workspace.creatorPictureUrl
                    }
                    AppText {
                        objectName: "workspaceCreatorName"
                        text: workspace.creatorLabel
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }
        SettingsRow {
            objectName: "workspaceCreatedOn"
            label: root.t("settings.workspace.created_on")
            value: workspace.createdOn
        }
    }

    SettingsDangerZone {
        objectName: "workspaceDangerZone"
        heading: root.t("settings.account.danger_zone")
        description: root.t("settings.workspace.delete_description")
        buttonLabel: root.t("settings.workspace.delete")
        pressHandler: function () { root.confirmDelete() }
    }
}
