import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Autopilot

// The pill at the end of the assistant screen's header (and of the sheet's): the chip of
// the drafts waiting for review, the slot of the pill of a fill running elsewhere, the
// autopilot's status and the new-chat button. Its size follows its parts over 200 ms.
Rectangle {
    id: root

    property var host: null
    property var autopilotHost: null
    //! The drafts chip was pressed.
    signal draftsRequested()
    //! The pill of a fill running elsewhere goes here.
    default property alias fillElsewhere: fillSlot.data

    readonly property int drafts: host ? host.unreviewedDrafts : 0

    objectName: "varnelHeaderActions"
    implicitWidth: row.implicitWidth + 2 * 2
    implicitHeight: 36
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Theme.colors.surface
    border.width: 1
    border.color: Theme.colors.outlineVariant
    clip: true
    Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 2
        spacing: 2

        // The drafts waiting for review, over all collections.
        Rectangle {
            id: draftsChip
            objectName: "varnelDraftsChip"
            visible: root.drafts > 0
            anchors.verticalCenter: parent.verticalCenter
            height: 32
            width: draftsContent.implicitWidth + 2 * Theme.spaceS
            radius: height / 2
            color: draftsTap.pressed || draftsTap.containsMouse ? Theme.colors.surfaceContainerHigh : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: draftsTip.text
            Accessible.onPressAction: root.openDrafts()
            ToolTip {
                id: draftsTip
                visible: draftsTap.containsMouse
                text: root.host ? root.host.t("collections.review.unreviewed_count").replace("{}", root.drafts) : ""
            }
            MouseArea {
                id: draftsTap
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.openDrafts()
            }
            Row {
                id: draftsContent
                anchors.centerIn: parent
                spacing: Theme.spaceXS
                UnreviewedIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 14
                    color: Theme.colors.warning
                }
                AppText {
                    objectName: "varnelDraftsCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(root.drafts)
                    textStyle: Theme.typography.bodyMediumEmphasized
                    color: Theme.colors.warning
                }
            }
        }

        // Where the pill of a fill running elsewhere stands.
        Item {
            id: fillSlot
            objectName: "varnelFillElsewhereSlot"
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: 32
        }

        Item {
            visible: !!root.autopilotHost
            anchors.verticalCenter: parent.verticalCenter
            width: status.implicitWidth + 4
            height: 32
            AutopilotStatus {
                id: status
                objectName: "assistantAutopilotStatus"
                anchors.centerIn: parent
                host: root.autopilotHost
                // Always shown here; its details say they were opened from this header.
                staysVisible: true
                pillHeight: 28
            }
        }

        AppIconButton {
            objectName: "assistantNewChat"
            anchors.verticalCenter: parent.verticalCenter
            buttonSize: 32
            icon: "add_comment"
            tooltip: root.host ? root.host.t("chat.new_chat") : ""
            pressHandler: function () { root.host.newChat() }
        }
    }

    function openDrafts() { root.draftsRequested() }
}
