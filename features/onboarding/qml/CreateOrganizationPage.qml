import QtQuick
import Pellum.Ui
import Pellum.Features.Onboarding

// "/set-up/create-organization-setup": the first workspace's name in the onboarding frame.
OnboardingLayout {
    id: root
    objectName: "createOrganizationPage"

    property alias controller: controller
    property int shownStatus: OrganisationController.Initial

    title: "auth.create_organization.title"
    subtitle: "auth.create_organization.subtitle"
    progress: 0.9
    showBackButton: true

    function handleSubmit() {
        if (controller.loading)
            return
        if (formRegistry.validate())
            controller.requestCreate()
    }

    FormRegistry { id: formRegistry }

    OrganisationController {
        id: controller
        Component.onCompleted: start()
        onChanged: {
            if (status === root.shownStatus)
                return
            root.shownStatus = status
            if (status === OrganisationController.Success) {
                if (root.navigator)
                    root.navigator.go("/home/chat")
            } else if (status === OrganisationController.Error && errorMessage.length > 0) {
                Snackbars.showError(errorMessage)
            }
        }
    }

    OrganizationForm {
        controller: controller
        form: formRegistry
    }

    actions: AppButton {
        objectName: "workspaceContinue"
        width: parent ? parent.width : implicitWidth
        text: OnboardingTexts.t("auth.create_organization.continue")
        type: AppButton.Primary
        buttonColor: AppButton.ColorPrimary
        spacing: AppButton.Normal
        roundness: AppButton.Rounded
        isLoading: controller.loading
        pressHandler: controller.loading ? null : function () { root.handleSubmit() }
    }
}
