import QtQuick
import Pellum.Ui

// The single-select editor (and, with `status`, the status editor): the stored option as a
// chip; when editable, a tap opens the field's options, and a pick other than the stored
// option goes to the state. The list has no empty choice.
Item {
    id: root

    property var editor: null
    property bool showAll: false
    property string emptyText
    readonly property bool editable: editor !== null && editor.editable
    readonly property bool resolved: editor !== null && editor.resolved

    implicitWidth: editable ? picker.implicitWidth : resolved ? chipBox.implicitWidth : 0
    implicitHeight: editable || resolved ? Math.max(chipBox.implicitHeight, 24) : 0
    visible: editable || resolved

    EditorPicker {
        id: picker
        objectName: "selectPicker"
        anchors.fill: parent
        editable: root.editable
        accessibleName: root.resolved ? root.editor.chip.label : root.emptyText
        popoverWidth: 220
        contentComponent: Component {
            ChoiceList {
                property var picker
                options: root.editor ? root.editor.options : []
                onTapped: (uid) => { if (picker) picker.done(uid) }
            }
        }
        onSelected: (uid) => root.editor.choose(uid)

        Item {
            id: chipBox
            implicitWidth: root.resolved ? chip.implicitWidth : hint.implicitWidth + 16
            implicitHeight: (root.resolved ? chip.implicitHeight : hint.implicitHeight) + 8
            width: root.width
            height: root.height
            OptionChip {
                id: chip
                objectName: "selectChip"
                visible: root.resolved
                anchors.verticalCenter: parent.verticalCenter
                label: root.resolved ? root.editor.chip.label : ""
                colorName: root.resolved ? root.editor.chip.color : ""
                index: root.resolved ? root.editor.chip.index : 0
                maxWidth: root.showAll ? -1 : 120
                showTooltip: root.showAll
            }
            AppText {
                id: hint
                visible: !root.resolved && root.editable
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.emptyText
                textStyle: root.editor && root.editor.status ? Theme.typography.bodyMedium : Theme.typography.bodySmall
                color: Theme.withAlpha(Theme.colors.outline, 178)
            }
        }
    }
}
