import QtQuick
import Pellum.Ui
import Pellum.Features.Auth

// The code screen at "/login/otp". Landing after sign-in goes to "/home/chat"; the route
// guard takes it on from there.
AuthLayout {
    id: root

    property Navigator navigator: null
    property string email
    property alias controller: controller
    property alias form: otpForm
    property bool resendPending: false

    showBackButton: true
    backAction: function () { if (root.navigator) root.navigator.pop() }

    AuthController {
        id: controller
        Component.onCompleted: start()
        onChanged: {
            if (status === AuthController.Authenticated) {
                if (root.navigator)
                    root.navigator.go("/home/chat")
            } else if (status === AuthController.OtpSent && root.resendPending) {
                root.resendPending = false
                otpForm.resendSucceeded()
            } else if (status === AuthController.Error) {
                root.resendPending = false
                if (errorMessage.length > 0)
                    Snackbars.showError(errorMessage)
            }
        }
    }

    Column {
        objectName: "otpContent"
        padding: 8
        spacing: 0
        AppText {
            text: AuthTexts.t("auth.otp_verification.email_title")
            textStyle: Theme.typography.headlineSmall
            weight: 700
        }
        Item { width: 1; height: 12 }
        AppText {
            objectName: "otpSubtitle"
            width: parent.width - 16
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            text: AuthTexts.t("auth.otp_verification.email_subtitle") + " <b>" + root.email.replace(/&/g, "&amp;").replace(/</g, "&lt;") + "</b>"
        }
        Item { width: 1; height: 24 }
        LoginOtpForm {
            id: otpForm
            width: parent.width - 16
            isLoading: controller.loading
            onCodeSubmitted: function (code) { controller.verifyCode(code, root.email) }
            onResendRequested: function () {
                root.resendPending = true
                controller.resendCode(root.email)
            }
        }
    }
}
