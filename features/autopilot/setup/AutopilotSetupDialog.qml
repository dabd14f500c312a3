import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The set-up of the autopilot for one collection: the collection's watch switched on in a
// staged agent, its chats and approval chosen with the watch panel, saved on confirm. A
// dialog at most 458 wide and 90 % of the window high, or a sheet from the bottom edge in
// the narrow shell. It destroys itself once closed.
Popup {
    id: root

    property AutopilotHost host: null
    property AutopilotPageState page: null
    property string collectionUid
    property bool narrowShell: false
    readonly property AutopilotSetupState setupState: setupState

    function t(key) { return root.host ? root.host.t(key) : key }

    objectName: "autopilotSetupDialog"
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

    AutopilotSetupState {
        id: setupState
        host: root.host
        page: root.page
        collection: root.collectionUid
        onCloseRequested: root.close()
    }

    contentItem: ColumnLayout {
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            AppText {
                Layout.fillWidth: true
                text: root.t("settings.ai_autopilot.set_up")
                textStyle: Theme.typography.titleLargeEmphasized
                elide: Text.ElideRight
            }
            AppIconButton {
                objectName: "setupClose"
                icon: "close"
                tooltip: root.t("common.close")
                pressHandler: function () { root.close() }
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: card.implicitHeight
            contentHeight: card.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Rectangle {
                id: card
                width: parent.width
                implicitHeight: cardColumn.implicitHeight + 32
                radius: 16
                color: Theme.colors.surfaceContainer
                ColumnLayout {
                    id: cardColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        AppIcon {
                            name: "table_chart"
                            size: 16
                            color: Theme.colors.primary
                        }
                        AppText {
                            objectName: "setupCollectionName"
                            Layout.fillWidth: true
                            text: setupState.name
                            textStyle: Theme.typography.bodyMediumEmphasized
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                    }
                    AutopilotWatchPanel {
                        Layout.fillWidth: true
                        host: root.host
                        narrowShell: root.narrowShell
                        panel: setupState.panel
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AppButton {
                objectName: "setupCancel"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                type: AppButton.Outlined
                isFullWidth: true
                text: root.t("common.cancel")
                pressHandler: setupState.busy ? null : function () { root.close() }
            }
            AppButton {
                objectName: "setupConfirm"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                isFullWidth: true
                text: root.t("common.confirm")
                isLoading: setupState.busy
                pressHandler: setupState.busy ? null : function () { setupState.confirm() }
            }
        }
    }
}
