import QtQuick
import Pellum.Ui

// The multi-select editor: the chosen options as chips; when editable, a tap opens the
// options with a check box each. The chips follow each tick; the state saves once when
// the list closes, and only when the set changed.
Item {
    id: root

    property var editor: null
    property string emptyText
    readonly property bool editable: editor !== null && editor.editable

    implicitWidth: chips.implicitWidth
    implicitHeight: Math.max(chips.implicitHeight, editable ? 24 : 0)
    visible: editable || (editor !== null && !editor.empty)

    EditorPicker {
        id: picker
        objectName: "multiSelectPicker"
        anchors.fill: parent
        editable: root.editable
        accessibleName: chips.accessibleName
        popoverWidth: 220
        contentComponent: Component {
            ChoiceList {
                property var picker
                multi: true
                options: root.editor ? root.editor.options : []
                onTapped: (uid) => root.editor.toggle(uid)
            }
        }
        onOpened: root.editor.opened()
        onClosed: root.editor.closed()

        ChoiceChipsView {
            id: chips
            width: root.width
            height: root.height
            row: root.editor ? root.editor.row : null
            showHint: root.editable
            hintText: root.emptyText
        }
    }
}
