import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The only page of a build older than the oldest allowed version: the route guard sends
// every location here, and the page offers nothing but the download.
Item {
    id: root

    property var controller: null

    function text(key) { return controller ? controller.t(key) : "" }

    // Back navigation has nowhere to go from here.
    Keys.onBackPressed: function (event) { event.accepted = true }
    focus: true

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    Rectangle {
        id: brandPane
        objectName: "update-brand-pane"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: parent.width * 2 / 5
        color: Theme.colors.primary

        PellumBuddy {
            anchors { left: parent.left; top: parent.top; margins: 40 }
            size: 48
            color: Theme.colors.onPrimary
            mood: BuddyItem.Static
        }
        Column {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 40 }
            spacing: 4
            AppText {
                text: root.text("app_update.latest_version")
                textStyle: Theme.typography.titleMedium
                color: Theme.colors.onPrimary
                opacity: 0.8
            }
            AppText {
                objectName: "update-latest-version"
                text: root.controller ? root.controller.latestVersion : ""
                textStyle: Theme.typography.headlineLarge
                weight: 700
                color: Theme.colors.onPrimary
            }
        }
    }

    Item {
        anchors { left: brandPane.right; right: parent.right; top: parent.top; bottom: parent.bottom }

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(420, parent.width - 80)
            spacing: 0

            AppText {
                objectName: "update-required-title"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: root.text("app_update.desktop_required_title")
                textStyle: Theme.typography.headlineSmall
            }
            AppText {
                Layout.topMargin: 12
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: root.text("app_update.desktop_required_body")
                textStyle: Theme.typography.bodyLarge
                color: Theme.colors.onSurfaceVariant
            }
            AppButton {
                objectName: "update-required-download"
                Layout.topMargin: 28
                type: AppButton.Primary
                text: root.text("app_update.download")
                asyncPressHandler: function () {
                    return new Promise(function (resolve) { root.controller.openUpdate(resolve) })
                }
            }
        }
    }
}
