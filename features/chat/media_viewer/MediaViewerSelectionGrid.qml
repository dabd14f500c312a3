import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The viewer's items as a grid of square thumbnails, each with its selection checkbox; a
// tap toggles the item in the chat window's selection. 2 to 6 columns by the window's
// width class. `viewer` is the MediaViewerState, `actions` its MediaViewerActions.
GridView {
    id: root
    objectName: "media-selection-grid"

    required property var viewer
    required property var actions
    readonly property int columns: root.actions.columnsForWidth(Window.width > 0 ? Window.width : width)
    readonly property real gap: 8
    //! The side of one square: the columns and the gaps between them fill the width.
    readonly property real side: Math.max(1, (width - (columns - 1) * gap) / columns)

    // The view is inset 8 at the start and the end by its parent.
    topMargin: 12
    bottomMargin: 12
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    cellWidth: width / columns
    cellHeight: side + gap
    model: root.viewer.count
    delegate: Item {
        id: cell
        required property int index
        readonly property var item: root.viewer.count >= 0 ? root.viewer.itemAt(index) : ({})
        objectName: "gridCell_" + item.eventId
        width: root.cellWidth
        height: root.cellHeight
        MediaViewerThumbnail {
            // Cells are as wide as the width over the columns; each square sits where the
            // gaps put it.
            x: (cell.index % root.columns) * (root.side + root.gap - root.cellWidth)
            width: root.side
            height: width
            item: cell.item
            borderRadius: 12
            showSelection: true
            selected: root.actions.selectedIds.indexOf(cell.item.eventId) >= 0
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.actions.toggleGridSelection(cell.item.eventId)
            }
        }
    }
}
