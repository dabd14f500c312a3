import QtQuick
import Pellum.Ui

// The yes/no editor: its box always shows; a read-only box ignores taps, an editable one
// hands the tap to its state.
AppCheckbox {
    id: root

    property bool checked: false
    property var editor: null

    value: editor ? editor.checked : checked
    sideColor: Theme.colors.outlineVariant
    sideWidth: 0.5
    onChangeRequested: function (next) {
        if (root.editor && root.editor.editable)
            root.editor.tap()
    }
}
