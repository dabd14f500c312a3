import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The number editor (and, through PriceWidget, the price editor): the value's display
// text; when editable, a tap opens one edit box with the field's suffix after the text
// (a price's prefix before it). Editing ends with a save when the box loses the focus,
// on a tap outside it and on Enter; the state also saves half a second after the last key.
Item {
    id: root

    property var editor: null
    property bool showAll: false
    property string emptyText
    readonly property bool editable: editor !== null && editor.editable
    readonly property bool editing: editor !== null && editor.editing

    implicitWidth: editing ? 160 : shown.implicitWidth + (shown.empty ? 16 : 0)
    implicitHeight: editing ? box.implicitHeight : Math.max(shown.implicitHeight, editable ? 24 : 0)
    visible: editable || (editor !== null && !editor.empty)

    AppText {
        id: shown
        readonly property bool empty: root.editor === null || root.editor.empty
        objectName: "numberDisplay"
        visible: !root.editing
        width: root.width - (empty ? 16 : 0)
        x: empty ? 8 : 0
        anchors.verticalCenter: parent.verticalCenter
        text: empty ? (root.editable ? root.emptyText : "") : root.editor.displayText
        color: empty ? Theme.withAlpha(Theme.colors.outline, 178) : Theme.colors.onSurface
        elide: Text.ElideRight
        wrapMode: root.showAll ? Text.Wrap : Text.NoWrap
        maximumLineCount: root.showAll ? 100000 : 1
    }
    MouseArea {
        anchors.fill: parent
        visible: root.editable && !root.editing
        cursorShape: Qt.IBeamCursor
        onClicked: {
            root.editor.startEditing()
            box.forceActiveFocus()
            box.cursorPosition = box.text.length
        }
    }

    // A tap anywhere outside the box ends editing.
    MouseArea {
        parent: root.editing ? Overlay.overlay : root
        anchors.fill: parent
        visible: root.editing
        z: -1
        onPressed: (mouse) => { mouse.accepted = false; if (!box.contains(box.mapFromItem(null, mouse.x, mouse.y))) root.editor.finishEditing() }
    }

    TextField {
        id: box
        objectName: "numberBox"
        visible: root.editing
        width: root.width
        anchors.verticalCenter: parent.verticalCenter
        text: root.editor ? root.editor.editText : ""
        onTextEdited: root.editor.editText = text
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        leftPadding: 12 + (before.visible ? before.implicitWidth + 6 : 0)
        rightPadding: 12 + (after.visible ? after.implicitWidth + 6 : 0)
        font: Theme.typography.bodyMedium.font
        color: Theme.colors.onSurface
        background: Rectangle {
            radius: 12
            color: Theme.colors.surfaceContainerLowest
            border.width: 1
            border.color: box.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant
        }
        onAccepted: root.editor.finishEditing()
        onActiveFocusChanged: if (!activeFocus && root.editing) root.editor.finishEditing()

        AppText {
            id: before
            visible: root.editor !== null && root.editor.adornmentBefore && root.editor.adornment.length > 0
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: root.editor ? root.editor.adornment : ""
            color: Theme.colors.onSurfaceVariant
        }
        AppText {
            id: after
            visible: root.editor !== null && !root.editor.adornmentBefore && root.editor.adornment.length > 0
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: root.editor ? root.editor.adornment : ""
            color: Theme.colors.onSurfaceVariant
        }
    }
}
