import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// Gallery sections for chips, avatars, badges, checkboxes and info cards.
ColumnLayout {
    id: root
    spacing: Theme.spaceL

    property bool filterOn: true
    property string choice: "Week"
    property var checks: [false, true, null]

    GallerySection { title: "Chips" }
    Flow {
        Layout.fillWidth: true
        spacing: Theme.spaceS
        Repeater {
            model: ["Day", "Week", "Month"]
            delegate: AppChip {
                required property string modelData
                type: "choice"
                label: modelData
                selected: root.choice === modelData
                selectHandler: function (v) { if (v) root.choice = modelData }
            }
        }
        AppChip {
            type: "filter"
            label: "Unread"
            selected: root.filterOn
            selectHandler: function (v) { root.filterOn = v }
        }
        AppChip { type: "action"; label: "Add filter"; pressHandler: function () {} }
        AppChip { type: "action"; label: "Disabled"; enabled: false; pressHandler: function () {} }
        AppChip {
            type: "action"
            label: "Ada Lovelace"
            pressHandler: function () {}
            avatar: Component { AppAvatar { name: "Ada Lovelace"; size: 20; backgroundColor: Formats.nameColor(name); foregroundColor: Formats.nameForeground(name) } }
        }
    }

    GallerySection { title: "Avatars and badges" }
    Flow {
        Layout.fillWidth: true
        spacing: Theme.spaceM
        Repeater {
            model: [["Ann-Marie O'Neil", 48], ["madonna", 40], ["!!!", 32], ["", 24], ["Grace Hopper", 16]]
            delegate: AppAvatar {
                required property var modelData
                name: modelData[0]
                size: modelData[1]
                backgroundColor: Formats.nameColor(name)
                foregroundColor: Formats.nameForeground(name)
            }
        }
        AppAvatar { name: "Primary ring"; size: 40; borderWidth: 2 }
        AppAvatar { name: "Rounded"; size: 40; shape: "roundedSquare" }
        Repeater {
            model: [0, 7, 99, 100]
            delegate: CountBadge { required property int modelData; count: modelData; anchors.verticalCenter: undefined }
        }
        CountBadgeOverlay {
            count: 3
            AppIcon { name: "chat_bubble"; size: 28 }
        }
        CountBadgeOverlay {
            count: 1
            asDot: true
            AppIcon { name: "notifications"; size: 28 }
        }
    }

    GallerySection { title: "Checkboxes and info cards" }
    Row {
        spacing: Theme.spaceM
        Repeater {
            model: 3
            delegate: AppCheckbox {
                required property int index
                tristate: true
                value: root.checks[index]
                onChangeRequested: (next) => { const c = root.checks.slice(); c[index] = next; root.checks = c }
            }
        }
        AppCheckbox { value: true; enabled: false }
    }
    GridLayout {
        Layout.fillWidth: true
        columns: Responsive.isXs ? 1 : 2
        columnSpacing: Theme.spaceM
        rowSpacing: Theme.spaceM
        Repeater {
            model: [["primary", "info", "Your workspace is ready", "Invite people to start chatting."],
                    ["warning", "warning", "Storage almost full", "Remove old files to make room."],
                    ["error", "error", "Sync failed", ""],
                    ["success", "check_circle", "All records reviewed", "Nothing left to check today."],
                    ["neutral", "lightbulb", "Tip", "Press Ctrl+K to search everywhere."]]
            delegate: AppInfoCard {
                required property var modelData
                Layout.fillWidth: true
                tone: modelData[0]
                title: modelData[2]
                description: modelData[3]
                titleStyle: Theme.typography.titleMedium
                showBorder: true
                trailingIcon: modelData[0] === "primary" ? "chevron_right" : ""
                leading: Component { AppIcon { name: modelData[1]; size: 24 } }
            }
        }
    }
}
