import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// The composer's multi-line field: one line at first, growing to six, then scrolling.
// Keys reach keyHandler before the field; the text and the caret follow the controller
// (the composer's, or the rewrite row's for its instruction: text, caret, updateField,
// fieldReplaced and focusRequested).
FocusScope {
    id: root

    // The composer's controller, or any owner of a text with the same field protocol.
    property QtObject controller: null
    property string hint
    property bool autofocus: false
    // (key, modifiers) => true when the key was taken.
    property var keyHandler: null
    readonly property alias area: area
    readonly property int lineHeight: Math.round(area.font.pixelSize * 20 / 14)
    readonly property int maxLines: 6

    implicitHeight: Math.min(area.implicitHeight, maxLines * lineHeight + 16)

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: area.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        function ensureVisible(r) {
            if (contentY >= r.y)
                contentY = r.y
            else if (contentY + height <= r.y + r.height)
                contentY = r.y + r.height - height
        }

        TextArea.flickable: TextArea {
            id: area
            objectName: "composerTextField"
            focus: true
            Accessible.name: root.hint
            // Before the field's own handling: send, edit cancel and mention-list keys.
            Keys.priority: Keys.BeforeItem
            Keys.onPressed: event => {
                if (root.keyHandler && root.keyHandler(event.key, event.modifiers))
                    event.accepted = true
            }
            TabLeavesField { field: area }
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            leftPadding: 14
            rightPadding: 14
            topPadding: 8
            bottomPadding: 8
            background: null
            color: Theme.colors.onSurface
            font: Theme.typography.bodyMedium.font
            placeholderText: root.hint
            placeholderTextColor: Qt.rgba(Theme.colors.onSurfaceVariant.r, Theme.colors.onSurfaceVariant.g,
                                          Theme.colors.onSurfaceVariant.b, 0.7)
            cursorDelegate: Rectangle { width: 1.5; color: Theme.colors.primary; visible: area.cursorVisible }
            property bool applying: false
            function report() {
                if (!applying && root.controller)
                    root.controller.updateField(text, selectionStart, selectionEnd)
            }
            onTextChanged: report()
            onCursorPositionChanged: report()
            onSelectionStartChanged: report()
            onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)
        }
    }

    function applyFromController() {
        if (!controller)
            return
        area.applying = true
        if (area.text !== controller.text)
            area.text = controller.text
        area.cursorPosition = controller.caret
        area.applying = false
        area.report()
    }
    onControllerChanged: applyFromController()
    Connections {
        target: root.controller
        function onFieldReplaced() { root.applyFromController() }
        function onFocusRequested() { area.forceActiveFocus() }
    }
    Component.onCompleted: if (autofocus) area.forceActiveFocus()
}
