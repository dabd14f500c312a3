import QtQuick
import Pellum.Ui
import Pellum.Features.Auth

// The e-mail screen at "/login".
AuthLayout {
    id: root

    property Navigator navigator: null
    property alias controller: controller
    property alias form: emailForm

    AuthController {
        id: controller
        Component.onCompleted: start()
        onChanged: {
            if (status === AuthController.OtpSent && email.length > 0 && root.navigator)
                root.navigator.go("/login/otp?email=" + encodeURIComponent(email))
            else if (status === AuthController.Error && errorMessage.length > 0)
                Snackbars.showError(errorMessage)
        }
    }

    Column {
        objectName: "loginContent"
        padding: 8
        spacing: 0
        Item { width: 1; height: 32 }
        AppText {
            text: AuthTexts.t("auth.email_login.title")
            textStyle: Theme.typography.headlineSmall
            weight: 700
        }
        Item { width: 1; height: 4 }
        AppText {
            width: parent.width - 16
            text: AuthTexts.t("auth.email_login.subtitle")
            color: Theme.colors.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 12 }
        LoginEmailForm {
            id: emailForm
            width: parent.width - 16
            isLoading: controller.loading
            onSubmitRequested: function (address) { controller.requestCode(address) }
        }
        Item { width: 1; height: 8 }
        AppText {
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            text: AuthTexts.t("auth.by_continuing")
            textStyle: Theme.typography.bodySmall
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            AppText {
                objectName: "termsLink"
                text: AuthTexts.t("auth.terms_of_service")
                textStyle: Theme.typography.bodySmall; weight: 700; color: Theme.colors.primary
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: LegalLinks.open("terms") }
            }
            AppText { text: " " + AuthTexts.t("auth.and") + " "; textStyle: Theme.typography.bodySmall }
            AppText {
                objectName: "privacyLink"
                text: AuthTexts.t("auth.privacy_policy")
                textStyle: Theme.typography.bodySmall; weight: 700; color: Theme.colors.primary
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: LegalLinks.open("privacy") }
            }
            AppText { text: "."; textStyle: Theme.typography.bodySmall }
        }
        Item { width: 1; height: 12 }
    }
}
