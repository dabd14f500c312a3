import QtQuick
import QtQuick.Window
import QtTest
import Pellum.Ui

TestCase {
    name: "Controls"
    when: windowShown
    width: 500
    height: 600

    Component { id: otpComponent; AppOtpField { width: 400 } }
    Component { id: inputComponent; AppInputField { width: 300 } }
    SnackbarHost { id: host }

    function test_otp_paste_keeps_digits_and_completes() {
        const otp = createTemporaryObject(otpComponent, this)
        const completed = signalSpy.createObject(this, { target: otp, signalName: "completed" })
        otp.input.forceActiveFocus()
        otp.input.insert(0, "12a45b6")
        compare(otp.text, "12456")
        compare(completed.count, 0)
        otp.input.cursorPosition = 5
        keyClick(Qt.Key_7)
        compare(otp.text, "124567")
        compare(completed.count, 1)
        compare(completed.signalArguments[0][0], "124567")
        keyClick(Qt.Key_8)
        compare(otp.text, "124567")
    }

    function test_otp_error_needs_a_text() {
        const otp = createTemporaryObject(otpComponent, this, { text: "123456", hasError: true })
        verify(!otp.showsError)
        compare(findChild(otp, "otpBox0").state_, "submitted")
        otp.errorText = "OTP code must be 6 digits"
        verify(otp.showsError)
        compare(findChild(otp, "otpBox5").state_, "error")
    }

    function test_password_toggle() {
        const field = createTemporaryObject(inputComponent, this, { fieldType: InputStyle.Password, text: "secret" })
        compare(field.input.echoMode, TextInput.Password)
        const toggle = findChild(field, "visibilityToggle")
        compare(toggle.icon, "visibility_off")
        toggle.pressHandler()
        compare(field.input.echoMode, TextInput.Normal)
        compare(toggle.icon, "visibility")
    }

    function test_error_text_colours_label_and_border() {
        const field = createTemporaryObject(inputComponent, this, { label: "Email", errorText: "Required" })
        compare(field.currentBorder.color, Theme.colors.error)
        compare(field.labelText, "Email")
        field.isRequired = true
        compare(field.labelText, "Email *")
        const disabled = createTemporaryObject(inputComponent, this, { enabled: false })
        compare(disabled.currentFill, Theme.withAlpha(Theme.colors.surfaceContainerHighest, 128))
    }

    function test_fill_and_border_follow_a_change_of_theme() {
        const filled = createTemporaryObject(inputComponent, this, { type: InputStyle.Fill })
        const outlined = createTemporaryObject(inputComponent, this, { type: InputStyle.Outline })
        compare(filled.currentFill, Theme.colors.surfaceContainerLowest)
        const lightOutline = outlined.currentBorder.color
        const animated = Theme.animated
        Theme.animated = false
        Theme.dark = true
        try {
            tryCompare(filled, "currentFill", Theme.withAlpha(Theme.colors.surfaceContainerLow, 179))
            verify(!Qt.colorEqual(Theme.colors.outline, lightOutline))
            tryVerify(() => Qt.colorEqual(outlined.currentBorder.color, Theme.colors.outline))
        } finally {
            Theme.dark = false
            Theme.animated = animated
        }
        tryCompare(filled, "currentFill", Theme.colors.surfaceContainerLowest)
    }

    Component { id: signalSpy; SignalSpy {} }
    Component { id: dialogComponent; AppConfirmationDialog { title: "Delete?"; confirmButtonText: "Delete"; cancelButtonText: "Cancel" } }

    function test_confirm_answers_data() {
        return [
            { tag: "confirm", action: "confirm", answer: true },
            { tag: "cancel", action: "cancel", answer: false },
            { tag: "tap outside", action: "outside", answer: null },
            { tag: "escape", action: "escape", answer: null },
        ]
    }
    function test_confirm_answers(data) {
        const dialog = createTemporaryObject(dialogComponent, this)
        const spy = signalSpy.createObject(this, { target: dialog, signalName: "answered" })
        dialog.open()
        tryCompare(dialog, "opened", true)
        if (data.action === "confirm")
            findChild(dialog.contentItem, "confirmButton").press()
        else if (data.action === "cancel")
            findChild(dialog.contentItem, "cancelButton").press()
        else if (data.action === "outside")
            mouseClick(this, 2, 2)
        else
            keyClick(Qt.Key_Escape)
        tryCompare(spy, "count", 1)
        compare(spy.signalArguments[0][0], data.answer)
    }

    function test_failed_confirm_stays_open_and_shows_a_plain_message() {
        let calls = 0
        const dialog = createTemporaryObject(dialogComponent, this, {
            confirmAction: function () {
                ++calls
                if (calls === 1)
                    return Promise.reject(new Error("duplicate key value violates unique constraint"))
                return Promise.resolve()
            }
        })
        const spy = signalSpy.createObject(this, { target: dialog, signalName: "answered" })
        dialog.open()
        tryCompare(dialog, "opened", true)
        dialog.confirm()
        tryCompare(dialog, "isLoading", false)
        compare(spy.count, 0)
        verify(dialog.visible)
        compare(Snackbars.type, Snackbars.Error)
        compare(Snackbars.message, dialog.failureText)
        verify(Snackbars.message.indexOf("constraint") < 0)
        dialog.confirm()
        tryCompare(spy, "count", 1)
        compare(spy.signalArguments[0][0], true)
        compare(calls, 2)
    }

    function test_a_reopened_question_answers_again() {
        let resolveFirst = null
        let calls = 0
        const dialog = createTemporaryObject(dialogComponent, this, {
            confirmAction: function () {
                ++calls
                if (calls === 1)
                    return new Promise(function (resolve) { resolveFirst = resolve })
                return Promise.resolve()
            }
        })
        const spy = signalSpy.createObject(this, { target: dialog, signalName: "answered" })
        dialog.open()
        tryCompare(dialog, "opened", true)
        dialog.confirm()
        findChild(dialog.contentItem, "cancelButton").press()
        tryCompare(spy, "count", 1)
        compare(spy.signalArguments[0][0], false)
        tryCompare(dialog, "visible", false)
        // The same dialog asked a second time answers and closes again; the first opening's
        // late confirmation is not taken for the second's.
        dialog.open()
        tryCompare(dialog, "opened", true)
        verify(!dialog.isLoading)
        resolveFirst()
        wait(0)
        compare(spy.count, 1)
        verify(dialog.visible)
        findChild(dialog.contentItem, "confirmButton").press()
        tryCompare(spy, "count", 2)
        compare(spy.signalArguments[1][0], true)
        tryCompare(dialog, "visible", false)
    }

    function test_cancel_while_confirm_runs_answers_false() {
        let resolveLater = null
        const dialog = createTemporaryObject(dialogComponent, this, {
            confirmAction: function () { return new Promise(function (resolve) { resolveLater = resolve }) }
        })
        const spy = signalSpy.createObject(this, { target: dialog, signalName: "answered" })
        dialog.open()
        tryCompare(dialog, "opened", true)
        dialog.confirm()
        verify(dialog.isLoading)
        findChild(dialog.contentItem, "cancelButton").press()
        tryCompare(spy, "count", 1)
        compare(spy.signalArguments[0][0], false)
        resolveLater()
        wait(0)
        compare(spy.count, 1)
    }
    function test_narrow_card_drag_down_data() {
        // A slow drag: 50 ms between steps of 10 pixels (200 pixels per second).
        return [
            { tag: "short of half its height", fraction: 0.3, stepDelay: 50, closes: false },
            { tag: "past half its height", fraction: 0.7, stepDelay: 50, closes: true },
            { tag: "short but flung", fraction: 0.3, stepDelay: 1, closes: true },
        ]
    }
    function test_narrow_card_drag_down(data) {
        const dialog = createTemporaryObject(dialogComponent, this, { narrow: true })
        const spy = signalSpy.createObject(this, { target: dialog, signalName: "answered" })
        dialog.open()
        tryCompare(dialog, "opened", true)
        const restingY = dialog.y
        // On the title, away from the buttons; in this item's coordinates, which stay put
        // while the card follows the pointer.
        const start = dialog.contentItem.mapToItem(this, dialog.contentItem.width / 2, 20)
        const distance = Math.round(dialog.height * data.fraction)
        mousePress(this, start.x, start.y)
        for (let moved = 10; moved <= distance; moved += 10)
            mouseMove(this, start.x, start.y + moved, data.stepDelay, Qt.LeftButton)
        mouseMove(this, start.x, start.y + distance, data.stepDelay, Qt.LeftButton)
        verify(dialog.dragOffset > 0, "the card follows the drag")
        mouseRelease(this, start.x, start.y + distance, Qt.LeftButton, Qt.NoModifier, data.stepDelay)
        if (data.closes) {
            tryCompare(spy, "count", 1)
            compare(spy.signalArguments[0][0], null)
        } else {
            wait(50)
            compare(spy.count, 0)
            verify(dialog.visible)
            compare(dialog.dragOffset, 0)
            compare(dialog.y, restingY)
            compare(dialog.contentItem.height, dialog.contentItem.implicitHeight)
        }
    }
}
