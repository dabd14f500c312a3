import QtQuick
import Pellum.Ui
import Pellum.Features.Collection

// A record's field values (RecordFieldPiece list) read-only and on one line each, drawn
// as the records table's cells draw them (through a piece's editor state when it has
// one), flowed from the start side and wrapped, 12 apart within a line and 6 between
// lines, after `topGap`. Nothing at all, not even the gap, when no piece is left. The
// values drawn as text are read in the name of the card that holds them, not again.
Item {
    id: root

    property var pieces: []
    property real topGap: 0
    readonly property int count: pieces ? pieces.length : 0

    visible: count > 0
    implicitHeight: visible ? topGap + flow.implicitHeight : 0

    Flow {
        id: flow
        y: root.topGap
        width: root.width
        // Each piece carries half the gap of a line after it.
        spacing: 6
        Repeater {
            model: root.pieces
            delegate: Item {
                id: piece
                required property var modelData
                readonly property Item shown: modelData.system ? systemText : fieldValue
                implicitWidth: Math.min(flow.width, shown.implicitWidth + 6)
                implicitHeight: Math.max(20, shown.implicitHeight)
                width: implicitWidth
                height: implicitHeight
                SystemFieldWidget {
                    id: systemText
                    Accessible.ignored: true
                    visible: piece.modelData.system
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, flow.width - 6)
                    value: piece.modelData.system ? piece.modelData.text : ""
                    muted: piece.modelData.muted
                }
                FieldWidgets {
                    id: fieldValue
                    objectName: "fieldPiece_" + piece.modelData.id
                    visible: !piece.modelData.system
                    active: visible
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, flow.width - 6)
                    editor: piece.modelData.editor
                    text: piece.modelData.text
                    checked: piece.modelData.checked
                    empty: false
                    maxLines: 1
                    // Chips and the place draw through their read-only editors, as in the table.
                    editorState: piece.modelData.system ? null : piece.modelData.editorState
                    onLoaded: if (editorState === null) item.Accessible.ignored = true
                }
            }
        }
    }
}
