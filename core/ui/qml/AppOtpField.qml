import QtQuick
import QtQuick.Window
import Pellum.Ui

// Six boxes for a one-time code. One hidden input holds the text (digits only: pasted
// letters are dropped); the boxes draw it. `completed` fires when the last box is filled.
Column {
    id: root

    property int length: 6
    property alias text: input.text
    property FocusNode focusNode: null
    property string errorText
    property bool hasError: false
    property bool interactive: true
    // What assistive technology reads as the field's name.
    property string label

    readonly property bool showsError: hasError && errorText.length > 0
    readonly property real boxSize: (Window.window ? Window.window.width : 400) >= 360 ? 60 : 50
    property alias input: input

    signal changed(string text)
    signal completed(string code)

    function clear() { input.text = "" }
    function forceFieldFocus() { input.forceActiveFocus() }

    spacing: 0
    width: parent ? parent.width : implicitWidth

    Connections {
        target: root.focusNode
        function onFocusRequested() { input.forceActiveFocus() }
        function onUnfocusRequested() { input.focus = false }
    }

    TextFilter { id: digits; allowed: "[0-9]"; maxLength: root.length }

    Item {
        width: root.width
        height: root.boxSize
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        TextInput {
            id: input
            objectName: "otpInput"
            // The filter, not maximumLength, cuts the length: Qt cuts a paste before the validator
            // sees it, so "12a45b6" would lose its last digit.
            anchors.fill: parent
            // Drawn clear rather than hidden: a hidden input would be hidden from assistive
            // technology as well.
            color: "transparent"
            selectionColor: "transparent"
            selectedTextColor: "transparent"
            cursorDelegate: Item {}
            Accessible.role: Accessible.EditableText
            Accessible.name: root.label
            Accessible.description: root.showsError ? root.errorText : ""
            Accessible.editable: root.interactive
            Accessible.focusable: root.interactive
            validator: digits
            inputMethodHints: Qt.ImhDigitsOnly
            enabled: root.interactive
            onTextEdited: {
                root.changed(text)
                if (text.length === root.length)
                    root.completed(text)
            }
            onActiveFocusChanged: if (root.focusNode) root.focusNode.hasFocus = activeFocus
        }

        Row {
            id: boxes
            readonly property real gap: root.length > 1
                                        ? Math.max(0, (root.width - root.length * root.boxSize) / (root.length - 1)) : 0
            spacing: gap
            Repeater {
                model: root.length
                Rectangle {
                    id: box
                    objectName: "otpBox" + index
                    readonly property string digit: index < input.text.length ? input.text.charAt(index) : ""
                    readonly property bool atCursor: input.activeFocus && index === Math.min(input.text.length, root.length - 1)
                                                     && digit === ""
                    readonly property string state_: root.showsError ? "error"
                                                     : digit !== "" ? "submitted"
                                                     : atCursor ? "focused" : "default"
                    width: root.boxSize
                    height: root.boxSize
                    radius: 8
                    color: Theme.dark ? Theme.colors.surfaceContainerLow : "white"
                    clip: true

                    AppText {
                        anchors.centerIn: parent
                        Accessible.ignored: true
                        text: box.digit
                        textStyle: Theme.typography.titleLarge
                        weight: 500
                        color: Theme.colors.onSurface
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        visible: box.digit === "" && !box.atCursor
                        width: 8; height: 8; radius: 4
                        color: Theme.withAlpha(Theme.colors.outline, 77)
                    }
                    Rectangle {
                        visible: box.state_ !== "default"
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 3
                        color: box.state_ === "error" ? Theme.colors.error : Theme.colors.primary
                    }
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            enabled: root.interactive
            onClicked: input.forceActiveFocus()
        }
    }

    Item { width: 1; height: root.showsError ? 8 : 0 }
    Text {
        visible: root.showsError
        text: root.errorText
        color: Theme.colors.error
        font.pixelSize: 12
        font.family: Theme.typography.bodySmall.font.family
        width: root.width
        wrapMode: Text.Wrap
    }
}
