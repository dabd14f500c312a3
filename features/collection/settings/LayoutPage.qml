import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// How the collection screen shows records: table or gallery (calendar and board are not
// offered yet), and the card preview choice, which lives as long as the page.
Item {
    id: root
    objectName: "settingsPage_layout"

    property var host: null
    property var scope: null
    property string cardPreview: "None"
    //! Three tiles a row with gaps of 8, inside the page's insets of 12.
    readonly property real tileWidth: Math.max(0, (root.width - 24 - 16) / 3)

    function t(key) { return root.host ? root.host.t(key) : key }

    readonly property var layouts: [
        { value: 0 /* table */, key: "collections.settings_menu.layout.table", icon: "table_chart", enabled: true },
        { value: 1 /* gallery */, key: "collections.settings_menu.layout.gallery", icon: "grid_view", enabled: true },
        { value: 2 /* calendar */, key: "collections.settings_menu.layout.calendar", icon: "calendar_month", enabled: false },
        { value: 3 /* board */, key: "collections.settings_menu.layout.board", icon: "view_kanban", enabled: false }
    ]

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 0
            GridLayout {
                id: grid
                Layout.fillWidth: true
                Layout.bottomMargin: 6
                columns: 3
                rowSpacing: 8
                columnSpacing: 8
                Repeater {
                    model: root.layouts
                    delegate: Rectangle {
                        id: tile
                        required property var modelData
                        readonly property bool selected: root.scope !== null && root.scope.layout === modelData.value
                        objectName: "layoutTile_" + modelData.key.split(".").pop()
                        Layout.fillWidth: true
                        Layout.preferredWidth: root.tileWidth
                        Layout.preferredHeight: root.tileWidth / 1.35
                        radius: 8
                        color: !modelData.enabled ? Theme.colors.surfaceContainerHighest
                             : selected ? Theme.colors.primaryContainer : Theme.colors.surface
                        border.width: selected ? 1.5 : 0.5
                        border.color: selected ? Theme.colors.primary : Theme.colors.outlineVariant
                        Accessible.role: Accessible.Button
                        Accessible.name: root.t(modelData.key)
                        Accessible.selected: selected
                        HoverHandler { enabled: tile.modelData.enabled; cursorShape: Qt.PointingHandCursor }
                        TapHandler {
                            enabled: tile.modelData.enabled
                            onTapped: if (root.scope) root.scope.setLayout(tile.modelData.value)
                        }
                        Column {
                            anchors.centerIn: parent
                            width: parent.width - 12
                            spacing: 4
                            opacity: tile.modelData.enabled ? 1 : 0.45
                            Item {
                                width: parent.width
                                height: 14
                                AppText {
                                    anchors.centerIn: parent
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    elide: Text.ElideRight
                                    visible: !tile.modelData.enabled
                                    text: root.t("common.coming_soon")
                                    font.pointSize: 9
                                    color: Theme.colors.onSurfaceVariant
                                }
                            }
                            AppIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: tile.modelData.icon
                                size: 20
                                color: tile.selected ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                            }
                            AppText {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                text: root.t(tile.modelData.key)
                                weight: tile.selected ? 600 : Font.Normal
                                color: tile.selected ? Theme.colors.primary : Theme.colors.onSurface
                            }
                        }
                    }
                }
            }
            CollectionDivider { Layout.fillWidth: true }
            SettingsListItem {
                objectName: "cardPreviewRow"
                Layout.fillWidth: true
                leadingIcon: "preview"
                titleText: "Card Preview"
                trailingText: root.cardPreview
                showChevron: true
                menuEntries: [
                    AppPopupMenuItem {
                        text: "Enabled"
                        trailingIcon: root.cardPreview === "Enabled" ? "check" : ""
                        pressHandler: function () { root.cardPreview = "Enabled" }
                    },
                    AppPopupMenuItem {
                        text: "Disabled"
                        trailingIcon: root.cardPreview === "Disabled" ? "check" : ""
                        pressHandler: function () { root.cardPreview = "Disabled" }
                    }
                ]
            }
        }
    }
}
