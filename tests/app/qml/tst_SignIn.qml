import QtQuick
import QtTest
import Pellum.Ui
import Pellum.Features.Auth
import Pellum.App
import Pellum.Test

TestCase {
    name: "SignIn"
    when: windowShown

    Component { id: mainComponent; SignInWindow { width: 1280; height: 800 } }

    function test_email_code_landing_with_resend() {
        FakeAuth.reset()
        const window = createTemporaryObject(mainComponent, null)
        tryVerify(function () { return window.stack.currentItem && window.stack.currentItem.form !== undefined })
        const login = window.stack.currentItem
        login.form.text = "  A@B.Com "
        login.form.submit()
        login.form.submit() // the button is busy: the second press sends nothing
        compare(FakeAuth.requests, 1)
        compare(FakeAuth.lastEmail, "a@b.com")
        FakeAuth.answerRequest(true)
        tryVerify(function () { return window.stack.depth === 2 })
        const otp = window.stack.currentItem
        compare(otp.email, "a@b.com")
        const form = otp.form

        // The link is inert while the countdown runs.
        verify(!form.canResend)
        form.resend()
        compare(FakeAuth.requests, 1)

        // A failed resend neither claims success nor locks the link for another wait.
        form.countdown.seconds = 1
        form.countdown.restart()
        tryVerify(function () { return form.canResend }, 3000)
        form.resend()
        compare(FakeAuth.requests, 2)
        FakeAuth.answerRequest(false)
        tryCompare(Snackbars, "message", "Failed to resend code")
        compare(form.countdown.secondsLeft, 0)
        verify(form.canResend)

        form.resend()
        compare(FakeAuth.requests, 3)
        FakeAuth.answerRequest(true)
        tryCompare(Snackbars, "message", "Verification code has been resent")
        compare(form.countdown.secondsLeft, 1)

        // Six digits submit at once; a second submission while checking sends nothing.
        form.code = "12345"
        otp.controller.verifyCode("123456", otp.email)
        otp.controller.verifyCode("123456", otp.email)
        compare(FakeAuth.checks, 1)
        FakeAuth.answerCheck(true)
        tryVerify(function () { return window.stack.currentItem && window.stack.currentItem.objectName === "landingPage" })
        compare(window.stack.currentItem.location, "/home/chat")
    }

    function test_sixth_digit_submits_and_letters_are_dropped() {
        FakeAuth.reset()
        const window = createTemporaryObject(mainComponent, null)
        window.navigator.go("/login/otp?email=x%40y.z")
        tryVerify(function () { return window.stack.currentItem && window.stack.currentItem.email === "x@y.z" })
        const form = window.stack.currentItem.form
        wait(50)
        form.forceActiveFocus()
        form.focusNode.requestFocus()
        keyClick(Qt.Key_1); keyClick(Qt.Key_2); keyClick(Qt.Key_A); keyClick(Qt.Key_4); keyClick(Qt.Key_5); keyClick(Qt.Key_6)
        compare(form.code, "12456")
        compare(FakeAuth.checks, 0)
        keyClick(Qt.Key_7)
        compare(form.code, "124567")
        tryCompare(FakeAuth, "checks", 1)
        compare(FakeAuth.lastEmail, "x@y.z")
        FakeAuth.answerCheck(false)
        tryCompare(Snackbars, "message", "Verification failed")
    }
}
