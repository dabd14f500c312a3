import QtQuick
import Pellum.Ui

// The date editor: the value as "dd/MM/yyyy" (with "h:mm AP" for date-time fields); when
// editable, a tap opens the calendar in a 341-wide popover, or a bottom sheet on narrow
// windows. OK saves the chosen day; Clear, a tap outside or a dismissed sheet saves nothing.
Item {
    id: root

    property var editor: null
    property bool showAll: false
    property string emptyText
    property string clearText
    property string okText
    property var t: function (key) { return key }
    readonly property bool editable: editor !== null && editor.editable

    implicitWidth: shown.implicitWidth + (shown.empty ? 16 : 0)
    implicitHeight: Math.max(shown.implicitHeight, editable ? 24 : 0)
    visible: editable || (editor !== null && !editor.empty)

    EditorPicker {
        id: picker
        objectName: "datePicker"
        anchors.fill: parent
        editable: root.editable
        accessibleName: root.editor === null || root.editor.empty ? root.emptyText : root.editor.displayText
        popoverWidth: 341
        popoverRadius: 16
        contentComponent: Component {
            DatePickerContent {
                editor: root.editor
                clearText: root.clearText
                okText: root.okText
                t: root.t
            }
        }
        onOpened: root.editor.openPicker()
        onSelected: root.editor.confirm()
        onCanceled: root.editor.dismiss()

        AppText {
            id: shown
            readonly property bool empty: root.editor === null || root.editor.empty
            objectName: "dateDisplay"
            width: root.width - (empty ? 16 : 0)
            height: root.height
            x: empty ? 8 : 0
            text: empty ? (root.editable ? root.emptyText : "") : root.editor.displayText
            color: empty ? Theme.withAlpha(Theme.colors.outline, 178) : Theme.colors.onSurface
            elide: Text.ElideRight
            wrapMode: root.showAll ? Text.Wrap : Text.NoWrap
            maximumLineCount: root.showAll ? 100000 : 1
        }
    }
}
