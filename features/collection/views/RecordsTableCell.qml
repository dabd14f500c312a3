import QtQuick
import Pellum.Ui
import Pellum.Features.Collection

// One cell of the records table, drawn by its column's kind (the model's roles).
Rectangle {
    id: root

    required property int kind
    required property int row
    required property int column
    required property string uid
    required property string text
    required property bool checked
    required property bool empty
    required property bool muted
    required property int maxLines
    required property int editor
    required property bool selected
    required property bool needsReview
    required property bool draft
    required property bool pendingChange
    required property string seqNo
    required property int syncStatus
    required property bool skeleton
    required property real skeletonFraction
    required property QtObject editorState
    property var table: null
    property var tableState: null
    property color rowColor: Theme.colors.surface
    readonly property bool hovered: tableState && tableState.hoveredUid === uid && uid.length > 0
    readonly property var columnInfo: tableState ? tableState.columns[column] : null

    function t(key, arg) {
        const host = root.tableState ? root.tableState.host : null
        return host ? host.t(key, arg === undefined ? "" : String(arg)) : key
    }
    // Read as the row shows itself: the check box of the row, the number with its marks, and
    // each field as its column's heading and the value the cell draws.
    readonly property string accessibleName: {
        if (kind === 0)
            return t("a11y.select_record", seqNo)
        if (kind === 1)
            return [t("a11y.record_number", seqNo),
                    draft ? t("a11y.draft") : pendingChange ? t("collections.review.change_pending") : "",
                    needsReview ? t("a11y.needs_review") : ""].filter((part) => part.length > 0).join(", ")
        const value = editor === 3 /* check box */ && kind === 2 ? t(checked ? "a11y.checked" : "a11y.not_checked")
                    : empty || text.length === 0 ? t("common.empty") : text
        return (columnInfo ? columnInfo.label + ": " : "") + value
    }

    // What a click on the cell does: the check box cell checks its row, the others open it.
    function activate() {
        if (kind === 0)
            root.tableState.setRowChecked(root.uid, !root.selected)
        else if (root.table)
            root.table.openRecord(root.uid)
    }

    implicitHeight: 44
    Accessible.role: kind === 0 ? Accessible.CheckBox : Accessible.Cell
    Accessible.name: accessibleName
    Accessible.ignored: skeleton || kind === 5
    Accessible.checkable: kind === 0
    Accessible.checked: kind === 0 && selected
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: activate()
    Accessible.onToggleAction: if (kind === 0) root.tableState.setRowChecked(root.uid, !root.selected)
    Accessible.focusable: !skeleton && kind !== 5

    // The keys of a cell in focus: the arrows move to the cell beside it (the table's
    // reading direction kept), Home and End to its row's ends, Enter does what a click
    // does and Space ticks the row's check box.
    readonly property int forward: LayoutMirroring.enabled ? -1 : 1
    Keys.onUpPressed: if (table) table.stepFocus(row, column, -1, 0)
    Keys.onDownPressed: if (table) table.stepFocus(row, column, 1, 0)
    Keys.onLeftPressed: if (table) table.stepFocus(row, column, 0, -forward)
    Keys.onRightPressed: if (table) table.stepFocus(row, column, 0, forward)
    Keys.onPressed: (event) => {
        if (!table || skeleton)
            return
        if (event.key === Qt.Key_Home || event.key === Qt.Key_End)
            table.rowEdgeFocus(row, event.key === Qt.Key_End)
        else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
            activate()
        else if (event.key === Qt.Key_Space && kind === 0)
            tableState.setRowChecked(uid, !selected)
        else
            return
        event.accepted = true
    }
    color: selected ? Qt.alpha(Theme.colors.primary, 0.08) : rowColor

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: root.table ? root.table.hairline : 1
        color: Theme.colors.outlineVariant
    }

    FocusRing {
        offset: -2
        cornerRadius: 4
    }

    Item {
        anchors.fill: parent
        anchors.leftMargin: root.columnInfo ? root.columnInfo.insetBefore : 16
        anchors.rightMargin: root.columnInfo ? root.columnInfo.insetAfter : 24

        TableHeaderSkeletonBar {
            visible: root.skeleton && root.kind !== 0 && root.kind !== 5
            anchors.verticalCenter: parent.verticalCenter
            widthFraction: root.skeletonFraction
        }
        AppCheckbox {
            Accessible.ignored: true
            visible: !root.skeleton && root.kind === 0
                     && (root.selected || root.hovered || (root.tableState && root.tableState.mobileShell))
            anchors.centerIn: parent
            width: 24
            height: 24
            value: root.selected
            sideColor: Theme.colors.outlineVariant
            sideWidth: 0.5
            onChangeRequested: function (next) { root.tableState.setRowChecked(root.uid, next === true) }
        }
        RecordNumberCell {
            visible: !root.skeleton && root.kind === 1
            anchors.fill: parent
            seqNo: root.seqNo
            draft: root.draft
            pendingChange: root.pendingChange
            needsReview: root.needsReview
            syncStatus: root.syncStatus
            showOpen: root.hovered
            host: root.tableState ? root.tableState.host : null
            onOpen: function () { if (root.table) root.table.openRecord(root.uid) }
            onRetry: function () { root.tableState.retrySync() }
        }
        FieldWidgets {
            visible: !root.skeleton && root.kind === 2
            active: visible
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            editor: root.editor
            text: root.text
            checked: root.checked
            empty: root.empty
            maxLines: root.maxLines
            editorState: root.editorState
        }
        SystemFieldWidget {
            visible: !root.skeleton && (root.kind === 3 || root.kind === 4) && value.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            value: root.text
            muted: root.muted
        }
    }
}
