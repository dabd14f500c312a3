import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The contact and several-contacts editor: chosen contacts as chips with the "+N" badge;
// when editable, a tap opens the contact picker (a popover on wide windows, a sheet on
// narrow ones). A contact is saved when picked; several contacts when the picker closes,
// when the set changed.
Item {
    id: root

    property var editor: null
    property string emptyText
    property var t: function (key) { return key }
    readonly property bool editable: editor !== null && editor.editable
    readonly property var row: editor ? editor.row : null
    readonly property bool hasChips: row !== null && row.chips.length > 0

    implicitWidth: hasChips ? flow.implicitWidth : editable ? hint.implicitWidth + 16 : 0
    implicitHeight: Math.max(hasChips ? flow.implicitHeight + 8 : editable ? hint.implicitHeight : 0, editable ? 24 : 0)
    visible: editable || hasChips

    EditorPicker {
        id: picker
        objectName: "contactPicker"
        anchors.fill: parent
        editable: root.editable
        // The contacts as their chips name them, with the badge of those not shown.
        accessibleName: {
            if (!root.hasChips)
                return root.emptyText
            const names = root.editor.chipUids.map((uid) => root.editor.nameOf(uid))
            if (root.row.hidden > 0)
                names.push(root.row.badgeText)
            return names.join(", ")
        }
        popoverWidth: 320
        popoverRadius: 16
        contentComponent: Component {
            ContactPickerPopover {
                property var picker
                editor: root.editor
                t: root.t
                onCloseRequested: if (picker) picker.dismiss()
            }
        }
        onOpened: root.editor.opened()
        onClosed: root.editor.closed()

        Item {
            width: root.width
            height: root.height
            AppText {
                id: hint
                objectName: "contactEmptyHint"
                visible: !root.hasChips && root.editable
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.emptyText
                textStyle: Theme.typography.bodySmall
                color: Theme.withAlpha(Theme.colors.outline, 178)
            }
            Flow {
                id: flow
                objectName: "contactChips"
                visible: root.hasChips
                y: 4
                // On one line the chips never wrap: the flow is given room for all of them and its
                // implicit width is that line's.
                width: root.row && root.row.oneLine ? 100000 : root.width
                spacing: 4
                Repeater {
                    model: root.editor ? root.editor.chipUids : []
                    delegate: ContactChip {
                        required property string modelData
                        objectName: "contactChip"
                        uid: modelData
                        name: { root.row; return root.editor.nameOf(modelData) }
                        fixedWidth: root.row ? root.row.chipWidth : -1
                        hover: { root.row; return root.row.oneLine || Responsive.isMobile || !root.editor.known(modelData) ? ""
                             : root.editable ? "card" : "tooltip" }
                        summary: { root.row; return root.editor.summaryOf(modelData) }
                        makeCard: function (uid) { return root.editor.makeCard(uid) }
                        t: root.t
                    }
                }
                Rectangle {
                    objectName: "contactBadge"
                    visible: root.row !== null && root.row.hidden > 0
                    width: badgeText.implicitWidth + 16
                    height: 24
                    radius: height / 2
                    color: Theme.colors.surfaceContainerLow
                    border.width: 0.5
                    border.color: Theme.colors.outlineVariant
                    AppText {
                        id: badgeText
                        anchors.centerIn: parent
                        text: root.row ? root.row.badgeText : ""
                        textStyle: Theme.typography.labelSmall
                        weight: Font.Medium
                        color: Theme.colors.onSurfaceVariant
                    }
                    HoverHandler { id: badgeHover }
                    ToolTip.visible: badgeHover.hovered
                    ToolTip.text: root.row ? root.row.badgeTooltip : ""
                }
            }
        }
    }
}
