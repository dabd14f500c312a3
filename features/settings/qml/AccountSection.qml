import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Settings

// The signed-in user's account: the invites waiting for an answer, the profile (picture,
// full name, user name, country, e-mail address) and the deletion of the account. Every
// change goes through the controller; each ends in a message.
SettingsPane {
    id: root

    property SettingsController controller: null
    property bool embedded: false

    function t(key, args) { return controller ? controller.t(key, args || []) : key }

    objectName: "accountSection"
    title: t("settings.account.title")
    subtitle: t("settings.account.subtitle")
    showTitle: !embedded

    function saveName(text) {
        if (text.trim().length === 0) {
            Snackbars.showError(t("settings.account.name_required"))
            return false
        }
        return new Promise(function (resolve) {
            controller.saveFullName(text, function (saved) {
                if (root.visible) {
                    if (saved)
                        Snackbars.showSuccess(t("settings.account.name_updated"))
                    else
                        Snackbars.showError(t("settings.account.update_failed"))
                }
                resolve(saved)
            })
        })
    }

    function saveCountry(code) {
        if (code.trim().toUpperCase() === controller.countryCode)
            return
        controller.saveCountry(code, function (saved) {
            if (!root.visible)
                return
            if (saved)
                Snackbars.showSuccess(t("settings.account.country_updated"))
            else
                Snackbars.showError(t("settings.account.update_failed"))
        })
    }

    function pickPicture() {
        controller.choosePicture(function (outcome) {
            if (!root.visible)
                return
            if (outcome === "unsupported")
                Snackbars.showError(t("settings.image.unsupported"))
            else if (outcome === "saved")
                Snackbars.showSuccess(t("settings.account.profile_picture_updated"))
            else if (outcome === "failed")
                Snackbars.showError(t("settings.account.update_failed"))
        })
    }

    function explainOwnedWorkspaces() {
        AppDialog.showConfirmationDialog(root, {
            title: t("settings.account.delete_owner_title"),
            message: controller.ownedWorkspacesExplanation(),
            confirmButtonText: t("common.ok"),
            icon: "business"
        })
    }

    function deleteAccount() {
        if (controller.ownsWorkspaces) {
            controller.trackAccountDeleteRefused()
            explainOwnedWorkspaces()
            return
        }
        let result = ""
        AppDialog.showConfirmationDialog(root, {
            title: t("settings.account.delete_account"),
            message: t("settings.account.delete_account_message"),
            confirmButtonText: t("settings.account.delete_account"),
            cancelButtonText: t("common.cancel"),
            isDestructive: true,
            disableAllButtonsWhileLoading: true,
            confirmAction: function () {
                return new Promise(function (resolve) {
                    controller.deleteAccountFromDialog(function (answer) {
                        result = answer
                        resolve()
                    })
                })
            }
        }).then(function (answer) {
            if (answer !== true) {
                controller.trackAccountDeleteCancelled()
                return
            }
            if (!root.visible)
                return
            // A deletion endpoint is not there yet: success is not reached today.
            if (result === "isSuperAdmin")
                explainOwnedWorkspaces()
            else if (result !== "success")
                Snackbars.showError(t("settings.account.delete_account_failed"))
        })
    }

    PendingInvitesCard {
        visible: !!root.controller && root.controller.pendingInviteCount > 0
        controller: root.controller
    }

    SettingsCard {
        SettingsRow {
            label: root.t("settings.account.profile_picture")
            trailing: Component {
                SettingsAvatarPicker {
                    objectName: "accountPicture"
                    size: 44
                    name: root.controller ? root.controller.userFullName : ""
                    imageUrl: root.controller ? root.controller.userPictureUrl : ""
                    tapHandler: function () { root.pickPicture() }
                }
            }
        }
        SettingsEditableRow {
            objectName: "accountFullName"
            label: root.t("settings.account.full_name")
            value: root.controller ? root.controller.userFullName : ""
            notSetText: root.t("settings.account.not_set")
            formatter: function (text) { return SettingsController.capitalizeWords(text) }
            saveHandler: function (text) { return root.saveName(text) }
        }
        SettingsRow {
            objectName: "accountUserName"
            label: root.t("settings.account.user_name")
            value: root.controller && root.controller.userName.length > 0 ? "@" + root.controller.userName
                                                                           : root.t("settings.account.not_set")
        }
        CountryPicker {
            objectName: "accountCountryPicker"
            Layout.fillWidth: true
            implicitHeight: countryRow.implicitHeight
            selectedCode: root.controller ? root.controller.countryCode : ""
            onCountryChosen: function (code) { root.saveCountry(code) }
            SettingsRow {
                id: countryRow
                objectName: "accountCountry"
                width: parent ? parent.width : implicitWidth
                label: root.t("settings.account.country")
                value: root.controller && root.controller.countryLabel.length > 0 ? root.controller.countryLabel
                                                                                 : root.t("settings.account.not_set")
            }
        }
        SettingsRow {
            objectName: "accountEmail"
            label: root.t("settings.account.email")
            value: root.controller && root.controller.userEmail.length > 0 ? root.controller.userEmail
                                                                            : root.t("settings.account.not_set")
        }
    }

    SettingsDangerZone {
        objectName: "accountDangerZone"
        heading: root.t("settings.account.danger_zone")
        description: root.t("settings.account.delete_account_description")
        buttonLabel: root.t("settings.account.delete_account")
        pressHandler: function () { root.deleteAccount() }
    }
}
