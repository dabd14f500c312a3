import QtQuick
import Pellum.Ui

// The person and several-persons editor: chosen members as chips with their pictures;
// when editable, a tap opens the workspace's members. A person is saved on the pick;
// several persons once when the list closes, when the set changed.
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
        objectName: "membersPicker"
        anchors.fill: parent
        editable: root.editable
        accessibleName: chips.accessibleName
        popoverWidth: 260
        contentComponent: Component {
            ChoiceList {
                property var picker
                persons: true
                multi: root.editor !== null && root.editor.multi
                options: root.editor ? root.editor.options : []
                onTapped: (uid) => {
                    if (root.editor.multi)
                        root.editor.toggle(uid)
                    else if (picker)
                        picker.done(uid)
                }
            }
        }
        onOpened: root.editor.opened()
        onSelected: (uid) => { if (!root.editor.multi) root.editor.pick(uid) }
        onClosed: root.editor.closed()

        ChoiceChipsView {
            id: chips
            width: root.width
            height: root.height
            persons: true
            row: root.editor ? root.editor.row : null
            showHint: root.editable
            hintText: root.emptyText
            hintStyle: Theme.typography.bodySmall
        }
    }
}
