import QtQuick
import Pellum.Ui
import Pellum.Features.Auth

// Six boxes, submitted as soon as the sixth digit is in, and the resend link with its
// countdown. The countdown restarts only after a resend the backend accepted.
Column {
    id: root

    property bool isLoading: false
    property bool edited: false
    property string validationText
    signal codeSubmitted(string code)
    signal resendRequested()
    property alias code: otp.text
    property alias countdown: countdown
    readonly property bool canResend: countdown.secondsLeft <= 0 && !isLoading

    function submit() {
        if (isLoading)
            return
        focusNode.unfocus()
        const trimmed = otp.text.trim()
        validationText = AuthValidation.codeError(trimmed)
        if (validationText.length === 0)
            codeSubmitted(trimmed)
    }
    function resend() {
        if (!canResend)
            return
        resendRequested()
    }
    // Called by the page once the backend has sent the new code.
    function resendSucceeded() {
        Snackbars.showSuccess(AuthTexts.t("auth.otp_verification.code_resent"))
        countdown.restart()
    }

    spacing: 0

    FormRegistry { id: form }
    property FocusNode focusNode: form.focusNode("code")
    ResendCountdown { id: countdown; seconds: 40 }
    Component.onCompleted: {
        countdown.restart()
        Qt.callLater(function () { if (root) otp.forceFieldFocus() })
    }

    AppOtpField {
        id: otp
        objectName: "otpField"
        width: root.width
        label: AuthTexts.t("auth.otp_verification.email_subtitle")
        length: 6
        focusNode: root.focusNode
        interactive: !root.isLoading
        errorText: root.validationText.length > 0 ? AuthTexts.t(root.validationText) : ""
        hasError: root.edited
        onChanged: function (text) {
            if (root.isLoading)
                return
            root.edited = true
            if (root.validationText.length > 0)
                root.validationText = AuthValidation.codeError(text)
        }
        onCompleted: root.submit()
    }
    Item { width: 1; height: root.isLoading ? 12 : 0 }
    Spinner {
        visible: root.isLoading
        anchors.horizontalCenter: parent.horizontalCenter
        width: 24
        height: 24
    }
    Item { width: 1; height: 16 }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4
        AppText { text: AuthTexts.t("auth.otp_verification.didnt_receive_code"); textStyle: Theme.typography.bodySmall }
        AppText {
            objectName: "resendLink"
            text: countdown.secondsLeft > 0
                  ? AuthTexts.t("auth.otp_verification.resend_code_timer", String(countdown.secondsLeft))
                  : AuthTexts.t("auth.otp_verification.resend_code")
            textStyle: Theme.typography.bodySmall
            weight: 700
            color: root.canResend ? Theme.colors.primary : Theme.withAlpha(Theme.colors.onSurface, 128)
            MouseArea {
                anchors.fill: parent
                cursorShape: root.canResend ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: root.resend()
            }
        }
    }
}
