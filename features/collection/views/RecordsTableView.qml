import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Collection

// The open collection's page as a table: a 44-high heading row, one row per record, the
// checkbox and add-field columns, skeleton rows while the first page loads, the empty or
// error view, the pagination bar and the table's own horizontal scroll bar.
Item {
    id: root

    property var host: null
    property var scope: null
    property bool mobileShell: false
    property bool showCheckboxes: false
    property bool showAddFieldColumn: false
    property bool showPagination: false
    property bool showEmptyView: false
    property bool pullToRefresh: false
    property int maxRows: -1
    property bool noVerticalScroll: false
    property real endInset: 0
    property real bottomInset: 0
    property var backgroundColor: undefined
    property var onOpenRecord: null
    property var onAddField: null
    property var onAddRecord: null
    readonly property alias tableState: rts
    //! The lines between rows: one pixel of the screen. Half a pixel of a screen of normal
    //! density is drawn or dropped by where the row happens to land.
    readonly property real hairline: 1 / Screen.devicePixelRatio
    //! The height the horizontal scroll bar takes under the rows while it shows: a host that
    //! sizes a table without its own vertical scroll to its rows adds it, so that the bar
    //! never lies over the last row.
    readonly property real horizontalBarRoom: hbar.visible ? hbar.height + 2 * hbar.anchors.bottomMargin : 0
    readonly property color rowColor: backgroundColor !== undefined ? backgroundColor : Theme.colors.surface

    function addField() {
        if (root.onAddField)
            root.onAddField()
    }
    // Scrolls the table sideways so that the heading cell `cell` shows whole beside the side
    // panel. From its place in the heading: the table only estimates the columns it has not
    // laid out yet.
    function revealHeading(cell) {
        const shown = table.width - root.endInset
        if (cell.x < table.contentX)
            table.contentX = cell.x
        else if (cell.x + cell.width > table.contentX + shown)
            table.contentX = cell.x + cell.width - shown
    }
    function openRecord(uid) {
        if (root.onOpenRecord)
            root.onOpenRecord(uid)
    }
    // Moves the keyboard from the cell at `row`, `column` by a step of rows or columns, past
    // the add-field column, and gives the cell found the focus.
    function stepFocus(row, column, rowStep, columnStep) {
        let next = column + columnStep
        while (next >= 0 && next < table.columns && !table.focusableColumn(next))
            next += columnStep
        return table.focusCell(row + rowStep, next)
    }
    // The row's first or last cell the keyboard stops on.
    function rowEdgeFocus(row, last) {
        return last ? stepFocus(row, table.columns, 0, -1) : stepFocus(row, -1, 0, 1)
    }

    RecordsTableState {
        id: rts
        host: root.host
        scope: root.scope
        showCheckboxes: root.showCheckboxes
        showAddFieldColumn: root.showAddFieldColumn
        showEmptyView: root.showEmptyView
        showPagination: root.showPagination
        maxRows: root.maxRows
        mobileShell: root.mobileShell
        onWarning: function (text) { Snackbars.showWarning(text) }
    }

    Rectangle {
        id: heading
        objectName: "tableHeading"
        width: parent.width
        height: 44
        color: root.rowColor
        clip: true
        Row {
            x: -table.contentX
            Repeater {
                model: rts.columns
                delegate: Item {
                    required property var modelData
                    required property int index
                    width: rts.columnWidth(index)
                    height: 44
                    id: headingCell
                    // The add-field cell is a button: a Tab stop that Enter or Space runs,
                    // scrolled into view when the keyboard reaches it.
                    readonly property bool addsField: modelData.kind === 5
                    objectName: addsField ? "addFieldButton" : ""
                    activeFocusOnTab: addsField
                    onActiveFocusChanged: if (activeFocus) root.revealHeading(headingCell)
                    Keys.onReturnPressed: if (addsField) root.addField()
                    Keys.onEnterPressed: if (addsField) root.addField()
                    Keys.onSpacePressed: if (addsField) root.addField()
                    Accessible.role: addsField ? Accessible.Button : Accessible.ColumnHeader
                    Accessible.name: modelData.label
                    Accessible.focusable: addsField
                    Accessible.ignored: modelData.kind === 0
                    Accessible.onPressAction: if (addsField) root.addField()
                    Row {
                        visible: parent.modelData.kind !== 0
                        anchors.verticalCenter: parent.verticalCenter
                        x: parent.modelData.insetBefore
                        spacing: 8
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: parent.parent.modelData.icon
                            size: parent.parent.modelData.kind === 5 ? 16 : 12
                            color: Theme.colors.onSurfaceVariant
                        }
                        AppText {
                            width: Math.max(0, rts.columnWidth(parent.parent.index) - parent.parent.modelData.insetBefore
                                            - parent.parent.modelData.insetAfter - 20)
                            text: parent.parent.modelData.label
                            elide: Text.ElideRight
                            textStyle: Theme.typography.labelMedium
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                    AppCheckbox {
                        objectName: "headerCheckbox"
                        label: root.host ? root.host.t("a11y.select_all_records", "") : "a11y.select_all_records"
                        visible: parent.modelData.kind === 0
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        tristate: true
                        value: rts.headerCheck === 2 ? true : rts.headerCheck === 1 ? null : false
                        sideColor: Theme.colors.outlineVariant
                        sideWidth: 0.5
                        onChangeRequested: function (next) { rts.toggleHeader(next === true) }
                    }
                    MouseArea {
                        visible: headingCell.addsField
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.addField()
                    }
                    FocusRing { offset: -3; cornerRadius: 6 }
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: root.hairline
            color: Theme.colors.outlineVariant
        }
    }

    TableView {
        id: table
        objectName: "recordsTable"
        Accessible.role: Accessible.Table
        Accessible.name: root.host ? root.host.t("a11y.records", "") : "a11y.records"
        anchors.top: heading.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        clip: true
        model: rts.model
        // Room to scroll the last columns out from under a side panel; the viewport keeps its
        // size, so a panel never makes or drops cells.
        rightMargin: root.endInset
        // The last row scrolls out from under the horizontal scroll bar.
        bottomMargin: root.horizontalBarRoom
        interactive: !root.noVerticalScroll
        boundsBehavior: root.pullToRefresh ? Flickable.DragOverBounds : Flickable.StopAtBounds
        columnWidthProvider: function (column) { return rts.columnWidth(column) }
        rowHeightProvider: function () { return 44 }
        ScrollBar.vertical: ScrollBar { policy: root.noVerticalScroll ? ScrollBar.AlwaysOff : ScrollBar.AsNeeded }
        onDragEnded: if (root.pullToRefresh && contentY < -64) rts.refresh()
        // The keyboard reaches the cells through the table: Tab stops on the table, the
        // arrows then move from cell to cell and the cell in focus is the one read out.
        activeFocusOnTab: true
        keyNavigationEnabled: false
        function focusableColumn(column) {
            const info = rts.columns[column]
            return info !== undefined && info.kind !== 5
        }
        function focusCell(row, column) {
            if (rts.skeletonShown || row < 0 || row >= rows || column < 0 || column >= columns)
                return false
            positionViewAtCell(Qt.point(column, row), TableView.Contain)
            forceLayout()
            const cell = itemAtCell(Qt.point(column, row))
            if (!cell)
                return false
            cell.forceActiveFocus(Qt.TabFocusReason)
            return true
        }
        // From the table itself the arrows start at the first cell of the top row in view.
        function enter() {
            return root.rowEdgeFocus(Math.max(0, topRow), false)
        }
        Keys.onUpPressed: enter()
        Keys.onDownPressed: enter()
        Keys.onLeftPressed: enter()
        Keys.onRightPressed: enter()
        delegate: RecordsTableCell {
            table: root
            tableState: rts
            rowColor: root.rowColor
            // A cell in focus scrolled out and made over for another cell gives the focus
            // back to the table rather than reading as a cell it no longer is.
            TableView.onPooled: if (activeFocus) table.forceActiveFocus()
            HoverHandler {
                onHoveredChanged: rts.hoveredUid = hovered ? parent.uid : (rts.hoveredUid === parent.uid ? "" : rts.hoveredUid)
            }
            TapHandler {
                onTapped: if (parent.kind !== 0 && parent.kind !== 5 && !parent.skeleton) root.openRecord(parent.uid)
                onLongPressed: if (!parent.skeleton) rts.longPress(parent.uid)
            }
        }
    }

    CollectionRecordsEmptyView {
        objectName: "recordsEmptyView"
        visible: rts.emptyViewShown
        anchors.top: heading.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        scope: root.scope
        host: root.host
        endInset: root.endInset
        onAddRecord: root.onAddRecord
    }
    CollectionLoadErrorView {
        objectName: "recordsErrorView"
        visible: rts.errorViewShown
        anchors.top: heading.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        host: root.host
        onRetry: function () { root.scope.retry() }
    }

    Item {
        id: footer
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.bottomInset
        width: parent.width
        height: rts.paginationShown ? pagination.implicitHeight : 0
        CollectionPaginationBar {
            host: root.host
            id: pagination
            objectName: "paginationBar"
            visible: rts.paginationShown
            width: parent.width
            scope: root.scope
            mobile: root.mobileShell
        }
    }

    TableHorizontalScrollBar {
        id: hbar
        objectName: "tableHorizontalBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: root.endInset
        anchors.bottom: footer.top
        anchors.bottomMargin: 2
        flickable: table
    }
}
