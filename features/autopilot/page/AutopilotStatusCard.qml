import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The page's first card: what the autopilot does now, the line below (the run's steps, the
// planning text or the settings' summary), the action that fits the moment, and while a
// run is under way its progress along the bottom edge.
Rectangle {
    id: root

    property alias page: cardState.page
    property bool narrowShell: false
    readonly property AutopilotStatusCardState cardState: cardState
    //! Where configure leads; hidden until the program gives one.
    property var configure: null
    //! Where set up leads; hidden until the program gives one.
    property var setUp: null
    readonly property bool setUpBelow: cardState.action === "setup" && width < 480

    function t(key) { return root.page && root.page.host ? root.page.host.t(key) : key }

    AutopilotStatusCardState {
        id: cardState
    }

    implicitHeight: content.implicitHeight + 16 + (cardState.running ? 22 : 16)
    radius: 16
    color: Theme.colors.surfaceContainerLow
    clip: cardState.running

    GridLayout {
        id: content
        x: 16
        y: 16
        width: parent.width - 32
        columns: root.setUpBelow ? 1 : 2
        columnSpacing: 10
        rowSpacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                AppText {
                    objectName: "statusLine"
                    // As wide as its text where there is room, and cut where there is not:
                    // the action beside it keeps its width.
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    text: cardState.statusText
                    textStyle: Theme.typography.bodyMediumEmphasized
                    elide: Text.ElideRight
                }
                PellumBuddy {
                    objectName: "statusBuddy"
                    size: 16
                    color: Theme.colors.primary
                    mood: cardState.running ? BuddyItem.Autopilot : BuddyItem.AutopilotStatic
                }
                Item { Layout.fillWidth: true }
            }
            AppText {
                objectName: "statusSubtitle"
                Layout.fillWidth: true
                visible: text.length > 0
                text: cardState.subtitle
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
            }
        }

        Item {
            objectName: "statusAction"
            implicitWidth: actions.implicitWidth
            implicitHeight: actions.implicitHeight
            Layout.alignment: root.setUpBelow ? Qt.AlignLeft : Qt.AlignRight | Qt.AlignVCenter

            Row {
                id: actions
                spacing: 2

                AppButton {
                    objectName: "stopButton"
                    visible: cardState.action === "stop"
                    type: AppButton.Outlined
                    buttonColor: AppButton.ColorError
                    text: root.t("collections.autopilot.stop")
                    icon: "stop"
                    enabled: !cardState.stopping
                    isLoading: cardState.stopping
                    pressHandler: function () { cardState.stop() }
                }
                AppButton {
                    objectName: "runNowPill"
                    visible: cardState.action === "run" && !root.narrowShell
                    type: AppButton.Outlined
                    buttonBorderColor: Theme.colors.outlineVariant
                    buttonTextColor: Theme.colors.primary
                    text: root.t("settings.ai_autopilot.run_now")
                    icon: "play_arrow"
                    pressHandler: function () { cardState.runNow() }
                }
                AppIconButton {
                    objectName: "runNowIcon"
                    visible: cardState.action === "run" && root.narrowShell
                    buttonSize: 40
                    size: 16
                    icon: "play_arrow"
                    color: Theme.colors.primary
                    tooltip: root.t("settings.ai_autopilot.run_now")
                    pressHandler: function () { cardState.runNow() }
                }
                AppIconButton {
                    objectName: "configureButton"
                    visible: cardState.action === "run" && !!root.configure
                    buttonSize: 40
                    size: 16
                    icon: "tune"
                    color: Theme.colors.onSurface
                    tooltip: root.t("settings.ai_autopilot.configure")
                    pressHandler: root.configure
                }
                AppButton {
                    objectName: "setUpButton"
                    visible: cardState.action === "setup" && !!root.setUp
                    text: root.t("collections.autopilot.set_up")
                    pressHandler: root.setUp
                }
            }
        }
    }

    AutopilotProgressBar {
        objectName: "statusProgress"
        visible: cardState.running
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        progress: cardState.progress
        color: Theme.colors.primary
    }
}
