import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Onboarding
import Pellum.Features.Settings

// A further workspace: its logo and name over the workspace controller of the onboarding
// (no name suggested). Once made it is current: the data services go, the form says
// `finished` and the router restarts at the splash; a failure shows the controller's error.
ColumnLayout {
    id: root

    property SettingsController controller: null
    property var router: null
    property int shownStatus: OrganisationController.Initial
    readonly property OrganisationController organisation: organisation

    signal finished()

    function t(key, args) { return controller ? controller.t(key, args || []) : key }

    function pickLogo() {
        workspace.pickLogo(function (outcome, path) {
            if (!root.visible)
                return
            if (outcome === "unsupported")
                Snackbars.showError(t("settings.image.unsupported"))
            else if (outcome === "picked")
                organisation.logoPath = path
        })
    }

    function submit() {
        if (organisation.loading)
            return
        if (formRegistry.validate())
            organisation.requestCreate()
    }

    function created() {
        workspace.resetDataServices(function () {
            if (!root.visible)
                return
            const router = root.router
            root.finished()
            if (router)
                router.go("/splash")
        })
    }

    objectName: "createWorkspaceForm"
    spacing: 16

    WorkspaceSettings { id: workspace; controller: root.controller }
    FormRegistry { id: formRegistry }
    OrganisationController {
        id: organisation
        suggestName: false
        Component.onCompleted: start()
        onChanged: {
            if (status === root.shownStatus)
                return
            root.shownStatus = status
            if (!root.visible)
                return
            if (status === OrganisationController.Success)
                root.created()
            else if (status === OrganisationController.Error)
                Snackbars.showError(errorMessage.length > 0 ? errorMessage : root.t("settings.workspace.update_failed"))
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        AppText {
            text: root.t("settings.workspace.create_title")
            textStyle: Theme.typography.titleMediumEmphasized
        }
        AppText {
            Layout.fillWidth: true
            text: root.t("settings.workspace.create_subtitle")
            color: Theme.colors.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }
    SettingsAvatarPicker {
        objectName: "createWorkspaceLogo"
        size: 48
        name: organisation.name
        pickedImagePath: organisation.logoPath
        tapHandler: function () { root.pickLogo() }
    }
    OrganizationForm {
        Layout.fillWidth: true
        controller: organisation
        form: formRegistry
    }
    AppButton {
        objectName: "createWorkspaceSubmit"
        Layout.fillWidth: true
        isFullWidth: true
        text: root.t("settings.workspace.create")
        isLoading: organisation.loading
        pressHandler: function () { root.submit() }
    }
}
