import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// Getting the autopilot started: how often it runs and how far back it reads, then the
// collections it fills with their chats and approval; run now saves, asks for a run and
// closes. A dialog at most 458 wide and 90 % of the window high, or a sheet from the bottom
// edge in the narrow shell. It destroys itself once closed.
Popup {
    id: root

    property AutopilotHost host: null
    property AutopilotPageState page: null
    property bool narrowShell: false
    readonly property AutopilotGetStartedState startState: startState

    function t(key) { return root.host ? root.host.t(key) : key }

    objectName: "autopilotGetStartedDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: narrowShell ? (parent ? parent.width : 0) : Math.min(458, (parent ? parent.width : 0) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : 0) * 0.9)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (narrowShell ? parent.height - height : (parent.height - height) / 2) : 0
    padding: 20
    onClosed: root.destroy()

    background: Rectangle {
        radius: 20
        color: Theme.colors.surfaceContainerLow
    }

    AutopilotGetStartedState {
        id: startState
        host: root.host
        page: root.page
        onCloseRequested: root.close()
    }

    contentItem: ColumnLayout {
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppText {
                    objectName: "getStartedTitle"
                    Layout.fillWidth: true
                    text: root.t(startState.step === "settings" ? "settings.ai_autopilot.set_up"
                                                               : "settings.ai_autopilot.choose_collections_title")
                    textStyle: Theme.typography.titleLargeEmphasized
                    elide: Text.ElideRight
                }
                AppText {
                    Layout.fillWidth: true
                    text: root.t(startState.step === "settings" ? "settings.ai_autopilot.manage_subtitle"
                                                               : "settings.ai_autopilot.choose_collections_body")
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
            AppIconButton {
                objectName: "getStartedClose"
                icon: "close"
                tooltip: root.t("common.close")
                pressHandler: startState.busy ? null : function () { root.close() }
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: body.implicitHeight
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: body
                width: parent.width
                spacing: 8

                AutopilotChoiceCard {
                    visible: startState.step === "settings"
                    name: "getStartedCadence"
                    title: root.t("settings.ai_autopilot.schedule")
                    body: root.t("settings.ai_autopilot.schedule_body")
                    choice: root.host ? root.host.cadenceText(startState.cadenceHours) : ""
                    choices: root.host ? root.host.cadenceMenu() : []
                    choose: function (hours) { startState.chooseCadence(hours) }
                }
                AutopilotChoiceCard {
                    visible: startState.step === "settings"
                    name: "getStartedCatchUp"
                    title: root.t("settings.ai_autopilot.past_messages")
                    body: root.t("settings.ai_autopilot.past_messages_body")
                    choice: root.host ? root.host.catchUpText(startState.catchUp) : ""
                    choices: root.host ? root.host.catchUpMenu() : []
                    choose: function (count) { startState.chooseCatchUp(count) }
                }

                Repeater {
                    model: startState.step === "collections" ? startState.collections : []
                    delegate: Rectangle {
                        id: entry
                        required property string modelData
                        readonly property bool on: (startState.revision, startState.isOn(modelData))
                        objectName: "getStartedCollection_" + modelData
                        Layout.fillWidth: true
                        implicitHeight: entryColumn.implicitHeight + 24
                        radius: 16
                        color: Theme.colors.surfaceContainer
                        ColumnLayout {
                            id: entryColumn
                            x: 16
                            y: 12
                            width: parent.width - 32
                            spacing: 12
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                AppIcon {
                                    name: entry.on ? "auto_awesome" : "table_chart"
                                    size: 16
                                    color: entry.on ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                                }
                                AppText {
                                    Layout.fillWidth: true
                                    text: startState.name(entry.modelData)
                                    textStyle: Theme.typography.bodyMediumEmphasized
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                }
                                SettingsSwitch {
                                    objectName: "getStartedSwitch_" + entry.modelData
                                    value: entry.on
                                    changeHandler: function (on) { startState.toggleCollection(entry.modelData, on) }
                                }
                            }
                            AutopilotWatchPanel {
                                Layout.fillWidth: true
                                visible: entry.on
                                host: root.host
                                narrowShell: root.narrowShell
                                panel: entry.on ? startState.panelFor(entry.modelData) : null
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AppButton {
                objectName: "getStartedBack"
                visible: startState.step === "collections"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                isFullWidth: true
                type: AppButton.Outlined
                text: root.t("common.back")
                pressHandler: startState.busy ? null : function () { startState.back() }
            }
            AppButton {
                objectName: "getStartedContinue"
                visible: startState.step === "settings"
                Layout.fillWidth: true
                isFullWidth: true
                text: root.t("settings.ai_autopilot.continue_label")
                pressHandler: function () { startState.next() }
            }
            AppButton {
                objectName: "getStartedRunNow"
                visible: startState.step === "collections"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                isFullWidth: true
                text: root.t("settings.ai_autopilot.run_now")
                isLoading: startState.busy
                pressHandler: startState.canRunNow && !startState.busy ? function () { startState.runNow() } : null
            }
        }
    }
}
