import QtQuick
import QtTest
import Pellum.Ui

Item {
    id: root
    width: 600
    height: 400

    Component {
        id: buttonComponent
        AppButton { text: "Save" }
    }

    TestCase {
        name: "AppButton"
        when: windowShown

        property real now: 0

        function make(props) {
            const button = createTemporaryObject(buttonComponent, root, props)
            verify(button !== null)
            button.clock = function () { return now }
            return button
        }

        function test_pressGuard_data() {
            return [
                { tag: "300 ms apart", gap: 300, calls: 1 },
                { tag: "499 ms apart", gap: 499, calls: 1 },
                { tag: "500 ms apart", gap: 500, calls: 2 },
                { tag: "600 ms apart", gap: 600, calls: 2 },
            ]
        }

        function test_pressGuard(data) {
            let calls = 0
            const button = make({ pressHandler: function () { calls++ } })
            now = 1000
            mouseClick(button)
            now += data.gap
            mouseClick(button)
            compare(calls, data.calls)
        }

        function test_asyncHandlerWinsAndKeepsTheButtonBusy() {
            let plain = 0
            let resolve = null
            const button = make({
                pressHandler: function () { plain++ },
                asyncPressHandler: function () { return new Promise(function (r) { resolve = r }) }
            })
            now = 1000
            verify(button.press())
            compare(plain, 0)
            verify(button.isBusy)
            verify(button.effectivelyDisabled)
            now += 1000
            verify(!button.press(), "no second run while the first is busy")
            resolve()
            tryVerify(function () { return !button.isBusy })
            compare(plain, 0)
        }

        function test_asyncFailureClearsBusyAndIsPassedOn() {
            const failures = []
            const button = make({ asyncPressHandler: function () { return Promise.reject(new Error("boom")) } })
            button.failed.connect(function (error) { failures.push(error.message) })
            now = 1000
            ignoreWarning(/unhandled failure in "AppButton" : "boom"/)
            button.press()
            tryVerify(function () { return !button.isBusy })
            compare(failures, ["boom"])
            now += 600
            verify(button.press(), "pressable again after the guard")
        }

        function test_asyncOnlyButtonKeepsItsEnabledLook() {
            const button = make({ type: AppButton.Outlined,
                                  asyncPressHandler: function () { return Promise.resolve() } })
            compare(button.children[0].children[0].border.color, button.labelColor)
            verify(!button.effectivelyDisabled)
        }

        function test_loadingHidesTheLabelAndIgnoresPresses() {
            let calls = 0
            const button = make({ isLoading: true, icon: "add", pressHandler: function () { calls++ } })
            now = 1000
            mouseClick(button)
            compare(calls, 0)
            const label = findChild(button, "label")
            verify(!label.parent.visible)
            verify(button.effectivelyDisabled)
            compare(button.currentElevation, 0)
        }

        function test_noHandlerLooksDisabled() {
            const button = make({})
            verify(button.effectivelyDisabled)
            verify(!button.press())
        }

        function test_iconAfterHidesLeading() {
            const button = make({ iconAfter: true, icon: "arrow_forward", leading: buttonComponent })
            verify(!findChild(button, "leadingSlot").active)
            verify(findChild(button, "iconAfterSlot").active)
        }

        function test_textButtonDoesNotStretch() {
            const text = make({ type: AppButton.Text, isFullWidth: true, pressHandler: function () {} })
            compare(text.width, text.implicitWidth)
            const raised = make({ type: AppButton.Primary, isFullWidth: true, pressHandler: function () {} })
            compare(raised.width, root.width)
        }

        function test_errorPrimaryColours() {
            const button = make({ type: AppButton.Primary, buttonColor: AppButton.ColorError, pressHandler: function () {} })
            compare(button.surfaceColor, Theme.colors.error)
            compare(button.labelColor, Theme.colors.onPrimary)
        }

        function test_raisedButtonDrawsItsFill_data() {
            return [
                { tag: "primary", buttonColor: AppButton.ColorPrimary },
                { tag: "error", buttonColor: AppButton.ColorError },
            ]
        }

        // Tests draw with the software scene graph, where a shadow layer would swallow the fill.
        function test_raisedButtonDrawsItsFill(data) {
            const button = make({ type: AppButton.Primary, buttonColor: data.buttonColor, isFullWidth: true,
                                  pressHandler: function () {} })
            verify(!button.effectivelyDisabled)
            waitForRendering(button)
            const image = grabImage(button)
            const drawn = image.pixel(button.width / 8, button.height / 2)
            const wanted = button.surfaceColor
            verify(Math.abs(drawn.r - wanted.r) < 0.05 && Math.abs(drawn.g - wanted.g) < 0.05
                   && Math.abs(drawn.b - wanted.b) < 0.05,
                   "drawn " + drawn + ", wanted " + wanted)
        }

        function test_longLabelIsElidedOnOneLine() {
            const button = make({ text: "A label that is far too long for the width it gets", icon: "label",
                                  pressHandler: function () {} })
            button.width = Theme.metrics.errorCardSmall / 2
            const label = findChild(button, "label")
            tryCompare(label, "elide", Text.ElideRight)
            compare(label.lineCount, 1)
        }
    }
}
