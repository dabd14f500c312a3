import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The page before the autopilot was ever set up: the mascot, a title, a body and one
// button, either to create a first collection or to get started.
Item {
    id: root

    property AutopilotHost host: null
    //! Runs the create-collection form; null when the workspace has collections.
    property var createCollection: null
    //! Opens the get-started dialog; null while there is none.
    property var getStarted: null

    function t(key) { return root.host ? root.host.t(key) : key }

    implicitHeight: column.implicitHeight + 64

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 64
            implicitHeight: 64
            radius: 16
            color: Theme.colors.primaryContainer
            PellumBuddy {
                anchors.centerIn: parent
                size: 32
                mood: BuddyItem.AutopilotStatic
                color: Theme.colors.onPrimaryContainer
            }
        }
        AppText {
            objectName: "emptyTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.t("settings.ai_autopilot.get_started_title")
            textStyle: Theme.typography.titleLarge
            wrapMode: Text.WordWrap
        }
        AppText {
            objectName: "emptyBody"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 360
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.createCollection ? root.t("settings.ai_autopilot.no_collections_body")
                                        : root.t("settings.ai_autopilot.get_started_body")
            color: Theme.colors.onSurfaceVariant
            wrapMode: Text.WordWrap
        }
        AppButton {
            objectName: "emptyAction"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            visible: !!root.createCollection || !!root.getStarted
            text: root.createCollection ? root.t("collections.new_collection") : root.t("settings.ai_autopilot.get_started")
            icon: root.createCollection ? "add" : "auto_awesome"
            pressHandler: root.createCollection ? root.createCollection : root.getStarted
        }
    }
}
