import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Collection

// The text editor: the display text (a link for e-mail and web fields) until a tap
// starts editing, then one edit box with the bare text. The box saves 500 ms after the
// last key and when editing ends (focus loss, a tap outside, Enter in a one-line box).
Item {
    id: root

    required property var editorState
    property bool showAll: false
    property bool singleLine: false
    // The muted text of an empty editable value.
    property string emptyText: ""

    implicitHeight: editorState && editorState.editing ? box.implicitHeight : shown.implicitHeight
    implicitWidth: 200

    Component.onDestruction: if (editorState) editorState.stopEditing()

    AppText {
        id: shown
        objectName: "textWidgetDisplay"
        visible: !root.editorState || !root.editorState.editing
        width: root.width
        anchors.verticalCenter: parent.verticalCenter
        readonly property bool blank: !root.editorState || root.editorState.displayText.length === 0
        text: blank ? (root.editorState && root.editorState.editable ? root.emptyText : "") : root.editorState.displayText
        color: blank ? Theme.colors.onSurfaceVariant : Theme.colors.onSurface
        font.underline: !blank && root.editorState.isLink
        wrapMode: Text.Wrap
        maximumLineCount: root.showAll ? 100000 : root.singleLine ? 1 : 2
        elide: root.showAll ? Text.ElideNone : Text.ElideRight
        MouseArea {
            anchors.fill: parent
            enabled: root.editorState && root.editorState.editable
            cursorShape: !shown.blank && root.editorState.isLink ? Qt.PointingHandCursor : Qt.IBeamCursor
            onClicked: {
                if (!shown.blank && root.editorState.isLink)
                    root.editorState.openLink()
                else
                    root.editorState.startEditing()
            }
            onPressAndHold: root.editorState.startEditing()
        }
    }

    EditableTextField {
        id: box
        objectName: "textWidgetBox"
        visible: root.editorState && root.editorState.editing
        width: root.width
        maxLines: root.editorState && root.editorState.multiline ? 6 : 1
        keyboard: root.editorState ? root.editorState.keyboard : "text"
        errorText: root.editorState ? root.editorState.errorText : ""
        onTextEdited: root.editorState.textChanged(box.text)
        onSubmitted: if (root.editorState.editing) root.editorState.stopEditing()
        onFocusLost: if (root.editorState && root.editorState.editing) root.editorState.stopEditing()
        onVisibleChanged: if (visible) { box.text = root.editorState.bufferText; box.takeFocus() }
    }
}
