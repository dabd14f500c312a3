import QtQuick
import QtTest
import Pellum.Ui
import Pellum.Test

Item {
    id: root
    width: 400
    height: 200

    property int frames: 0
    Connections {
        target: root.Window.window
        function onFrameSwapped() { root.frames++ }
    }

    Column {
        width: 300
        spacing: 8
        AppInputField { id: first; hintText: "First" }
        AppInputField { id: second; hintText: "Second" }
    }

    TestCase {
        name: "CaretBlink"
        when: windowShown

        // A caret that toggles every 100 ms, stopping after 10 s without input.
        readonly property int flash: 200
        readonly property int timeout: 10000

        function init() {
            CaretBlinkRig.start(flash, timeout)
            first.forceFieldFocus()
            verify(first.isFocused)
        }
        function cleanup() {
            CaretBlinkRig.stop()
        }

        function verifyBlinks(what) {
            verify(CaretBlinkRig.blinking, what)
            compare(Qt.styleHints.cursorFlashTime, flash, what)
            root.frames = 0
            tryVerify(function () { return root.frames >= 2 }, 3000, what + ": the caret draws its blinks")
        }
        function verifyStill(what) {
            verify(!CaretBlinkRig.blinking, what)
            compare(Qt.styleHints.cursorFlashTime, 0, what)
            // The caret is drawn once more, shown, and then nothing for four blinks' time.
            wait(100)
            root.frames = 0
            wait(400)
            compare(root.frames, 0, what + ": a still caret draws no frame")
            verify(first.input.cursorVisible || second.input.cursorVisible, what + ": the caret stays shown")
        }

        function test_stopsAfterTheTimeoutAndBlinksAgainOnInput_data() {
            return [
                { tag: "a key press", act: function () { keyClick(Qt.Key_A) } },
                { tag: "a click in the field", act: function () { mouseClick(first.input) } },
                { tag: "the focus moving to another field", act: function () { second.forceFieldFocus() } },
            ]
        }
        function test_stopsAfterTheTimeoutAndBlinksAgainOnInput(data) {
            verifyBlinks("focused")
            CaretBlinkRig.advance(timeout - 100)
            verifyBlinks("just before the timeout")
            CaretBlinkRig.advance(100)
            verifyStill("after the timeout")
            data.act()
            verifyBlinks("after " + data.tag)
            CaretBlinkRig.advance(timeout)
            verifyStill("after another timeout")
        }

        function test_inputPutsTheStopBack() {
            CaretBlinkRig.advance(6000)
            keyClick(Qt.Key_B)
            compare(first.text, "b")
            CaretBlinkRig.advance(6000)
            verifyBlinks("10 s after the focus, 6 s after the key")
            CaretBlinkRig.advance(4000)
            verifyStill("10 s after the key")
        }
    }
}
