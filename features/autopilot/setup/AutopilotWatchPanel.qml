import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The watch of one collection: which chats it reads (the rule menu, and the chip of the
// picked or excluded chats) and whether its drafts go in without review. Every edit goes
// to the panel's owner as a new agent; the panel saves nothing. While busy (not enabled,
// or the group chats not loaded) the menu and the chip do nothing; the approval needs only
// the panel to be enabled. Nothing shows for a collection without a watch. The rule menu is a
// 240-wide popover under its trigger, or a sheet along the bottom in the narrow shell; the
// chat picker hangs from the control that asked for it.
ColumnLayout {
    id: root

    property AutopilotHost host: null
    property AutopilotWatchPanelModel panel: null
    //! The avatars' request headers for the picked chats' chip.
    property var imageHeaders: ({})
    property bool narrowShell: false
    //! The control the next picker hangs from.
    property Item pickerAnchor: trigger

    function t(key) { return root.host ? root.host.t(key) : key }

    objectName: "watchPanel"

    Connections {
        target: root.panel
        function onPickerOpened(picker) {
            const shown = pickerPopover.createObject(root, {picker: picker, anchorItem: root.pickerAnchor})
            if (shown)
                shown.open()
            else
                picker.dismiss()
        }
    }
    Component {
        id: pickerPopover
        ChatScopePickerPopover {
            host: root.host
            imageHeaders: root.imageHeaders
        }
    }
    visible: !!panel && panel.hasWatch
    spacing: 12

    // The rule menu and the chip at the end, under the label when the panel is narrow.
    AutopilotEndRow {
        objectName: "watchChatsRow"
        Layout.fillWidth: true
        lead: AppText {
            width: parent.width
            text: root.t("collections.autopilot.chats")
            textStyle: Theme.typography.bodyMediumEmphasized
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Rectangle {
            id: trigger
            objectName: "watchRuleMenu"
            // The label (at most 180), the chevron and the padding.
            implicitWidth: Math.min(ruleLabel.implicitWidth, 180) + 40
            width: Math.min(implicitWidth, parent.width)
            implicitHeight: 32
            height: implicitHeight
            radius: height / 2
            color: Theme.colors.surfaceContainerHighest
            border.width: 0.5
            border.color: Theme.colors.outlineVariant
            opacity: root.panel && !root.panel.busy ? 1 : 0.6
            Accessible.role: Accessible.ComboBox
            Accessible.name: root.panel ? root.panel.ruleLabel : ""
            Row {
                id: triggerRow
                anchors.centerIn: parent
                spacing: 4
                AppText {
                    id: ruleLabel
                    anchors.verticalCenter: parent.verticalCenter
                    // A long label is cut rather than pushing the menu out of the panel.
                    width: Math.max(0, Math.min(implicitWidth, 180, trigger.width - 40))
                    text: root.panel ? root.panel.ruleLabel : ""
                    textStyle: Theme.typography.labelMedium
                    elide: Text.ElideRight
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "expand_more"
                    size: 16
                    color: Theme.colors.onSurfaceVariant
                }
            }
            // Mouse areas take their presses, so that nothing under a dialog sees them.
            MouseArea {
                anchors.fill: parent
                enabled: !!root.panel && !root.panel.busy
                cursorShape: Qt.PointingHandCursor
                onClicked: menu.open()
            }
        }
        AutopilotPickedChip {
            id: chip
            objectName: "watchPickedChip"
            width: Math.min(implicitWidth, parent.width)
            visible: !!root.panel && root.panel.picksChats
            rooms: root.panel ? root.panel.pickedRooms : []
            label: root.panel ? root.panel.picksLabel : ""
            imageHeaders: root.imageHeaders
            action: root.panel && !root.panel.busy ? function () {
                root.pickerAnchor = chip
                root.panel.pickAgain()
            } : null
        }
    }

    AutopilotApprovalChooser {
        objectName: "watchApproval"
        Layout.fillWidth: true
        host: root.host
        automatic: !!root.panel && root.panel.autoAccept
        chooseHandler: root.panel && root.panel.enabled ? function (automatic) { root.panel.chooseApproval(automatic) } : null
    }

    // The rules, under the trigger; the one chosen closes the menu, the current one included.
    Popup {
        id: menu
        objectName: "watchRuleOptions"
        parent: root.narrowShell ? Overlay.overlay : trigger
        y: root.narrowShell ? (parent ? parent.height - height : 0) : trigger.height + 4
        x: root.narrowShell ? 0 : Math.min(0, trigger.width - width)
        width: root.narrowShell ? (parent ? parent.width : 0) : 240
        padding: root.narrowShell ? 12 : 4
        modal: root.narrowShell
        dim: root.narrowShell
        focus: true
        background: Rectangle {
            radius: 12
            color: Theme.colors.surfaceContainerHigh
            border.width: 0.5
            border.color: Theme.colors.outlineVariant
        }
        contentItem: Column {
            Repeater {
                model: root.panel ? root.panel.rules : []
                delegate: Rectangle {
                    required property var modelData
                    readonly property bool chosen: !!root.panel && root.panel.rule === modelData.value
                    objectName: "watchRule_" + modelData.value
                    width: menu.availableWidth
                    height: 40
                    radius: 8
                    color: optionHover.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.label
                    Accessible.checked: chosen
                    HoverHandler { id: optionHover }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            menu.close()
                            root.pickerAnchor = trigger
                            if (root.panel)
                                root.panel.chooseRule(modelData.value)
                        }
                    }
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 8
                        spacing: 10
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            radius: 9
                            color: "transparent"
                            border.width: 2
                            border.color: chosen ? Theme.colors.primary : Theme.colors.outline
                            Rectangle {
                                anchors.centerIn: parent
                                visible: chosen
                                width: 8
                                height: 8
                                radius: 4
                                color: Theme.colors.primary
                            }
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.label
                            textStyle: Theme.typography.bodyMedium
                        }
                    }
                }
            }
        }
    }
}
