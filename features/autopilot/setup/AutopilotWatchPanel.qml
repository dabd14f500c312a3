import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The watch of one collection: which chats it reads (the rule menu, and the chip of the
// picked or excluded chats) and whether its drafts go in without review. Every edit goes
// to the panel's owner as a new agent; the panel saves nothing. While busy (not enabled,
// or the group chats not loaded) the menu and the chip do nothing; the approval needs only
// the panel to be enabled. Nothing shows for a collection without a watch.
ColumnLayout {
    id: root

    property AutopilotHost host: null
    property AutopilotWatchPanelModel panel: null
    //! The avatars' request headers for the picked chats' chip.
    property var imageHeaders: ({})

    function t(key) { return root.host ? root.host.t(key) : key }

    objectName: "watchPanel"
    visible: !!panel && panel.hasWatch
    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        AppText {
            Layout.fillWidth: true
            text: root.t("collections.autopilot.chats")
            textStyle: Theme.typography.bodyMediumEmphasized
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Rectangle {
            id: trigger
            objectName: "watchRuleMenu"
            implicitWidth: triggerRow.implicitWidth + 20
            implicitHeight: 32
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
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.panel ? root.panel.ruleLabel : ""
                    textStyle: Theme.typography.labelMedium
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "expand_more"
                    size: 16
                    color: Theme.colors.onSurfaceVariant
                }
            }
            TapHandler {
                enabled: !!root.panel && !root.panel.busy
                onTapped: menu.open()
            }
        }
        AutopilotPickedChip {
            objectName: "watchPickedChip"
            visible: !!root.panel && root.panel.picksChats
            rooms: root.panel ? root.panel.pickedRooms : []
            label: root.panel ? root.panel.picksLabel : ""
            imageHeaders: root.imageHeaders
            action: root.panel && !root.panel.busy ? function () { root.panel.pickAgain() } : null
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
        parent: trigger
        y: trigger.height + 4
        x: Math.min(0, trigger.width - width)
        width: 240
        padding: 4
        modal: false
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
                    width: 232
                    height: 40
                    radius: 8
                    color: optionHover.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.label
                    Accessible.checked: chosen
                    HoverHandler { id: optionHover }
                    TapHandler {
                        onTapped: {
                            menu.close()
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
