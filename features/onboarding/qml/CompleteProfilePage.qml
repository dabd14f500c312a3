import QtQuick
import Pellum.Ui
import Pellum.Features.Onboarding

// "/set-up/create-user": the profile form in the onboarding frame.
OnboardingLayout {
    id: root
    objectName: "completeProfilePage"

    property alias controller: controller

    title: "auth.complete_profile.title"
    subtitle: "auth.complete_profile.subtitle"
    progress: 0.5
    showBackButton: false

    function handleSubmit() {
        if (controller.loading)
            return
        controller.prepareSubmit()
        if (formRegistry.validate())
            controller.requestSubmit()
        else
            controller.markSubmitted()
    }

    FormRegistry { id: formRegistry }

    property int shownStatus: ProfileController.Initial

    ProfileController {
        id: controller
        Component.onCompleted: start()
        onChanged: {
            if (status === root.shownStatus)
                return
            root.shownStatus = status
            if (status === ProfileController.Success) {
                if (root.navigator)
                    root.navigator.go(nextRoute)
            } else if (status === ProfileController.Error && errorMessage.length > 0) {
                Snackbars.showError(errorMessage)
            }
        }
    }

    ProfileForm {
        controller: controller
        form: formRegistry
        isLoading: controller.loading
        onSubmitRequested: root.handleSubmit()
    }

    actions: AppButton {
        objectName: "profileContinue"
        width: parent ? parent.width : implicitWidth
        text: OnboardingTexts.t("auth.complete_profile.continue")
        type: AppButton.Primary
        buttonColor: AppButton.ColorPrimary
        spacing: AppButton.Normal
        roundness: AppButton.Rounded
        isLoading: controller.loading
        pressHandler: controller.loading ? null : function () { root.handleSubmit() }
    }
}
