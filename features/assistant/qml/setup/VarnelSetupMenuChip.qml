import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// A chip of the set-up cards that opens a menu: its icon, its label on one line and a
// drop-down mark in a stadium at most 260 wide. An item shows its label, with its note
// under it when it has one; choosing one calls `chosen` with its value.
AppPopupMenu {
    id: root
    //! { id, icon, label, items: [{ label, note, value }] }
    property var chip: ({})
    signal chosen(var value)

    objectName: "varnelSetupMenuChip_" + (chip.id || "")
    tooltip: chip.label || ""
    borderRadius: height / 2
    implicitWidth: Math.min(260, chipRow.implicitWidth + 24)
    implicitHeight: 32
    entries: {
        const out = []
        for (let i = 0; i < made.count; ++i)
            out.push(made.objectAt(i))
        return out
    }

    Instantiator {
        id: made
        model: root.chip.items || []
        delegate: AppPopupMenuCustom {
            id: entry
            required property var modelData
            component: Component {
                MenuItem {
                    objectName: "varnelSetupMenuItem"
                    implicitWidth: Math.min(284, itemColumn.implicitWidth + 24)
                    implicitHeight: itemColumn.implicitHeight + 16
                    leftPadding: 12
                    rightPadding: 12
                    text: entry.modelData.label
                    contentItem: ColumnLayout {
                        id: itemColumn
                        spacing: 2
                        AppText {
                            textFormat: Text.PlainText
                            text: entry.modelData.label
                            textStyle: Theme.typography.bodyMedium
                        }
                        AppText {
                            Layout.maximumWidth: 260
                            visible: !!entry.modelData.note
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            text: entry.modelData.note || ""
                            textStyle: Theme.typography.bodySmall
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                    background: Rectangle {
                        color: parent.highlighted || parent.hovered ? Theme.withAlpha(Theme.colors.onSurface, 20) : "transparent"
                    }
                    onTriggered: root.chosen(entry.modelData.value)
                }
            }
        }
    }

    Rectangle {
        width: root.width
        height: root.height
        radius: height / 2
        color: Theme.colors.tertiaryContainer
        RowLayout {
            id: chipRow
            x: 12
            width: parent.width - 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            AppIcon { name: root.chip.icon || ""; size: 14; color: Theme.colors.onTertiaryContainer }
            AppText {
                objectName: "varnelSetupMenuChipLabel"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                text: root.chip.label || ""
                textStyle: Theme.typography.bodyMedium
                color: Theme.colors.onTertiaryContainer
            }
            AppIcon { name: "arrow_drop_down"; size: 10; color: Theme.colors.onTertiaryContainer }
        }
    }
}
