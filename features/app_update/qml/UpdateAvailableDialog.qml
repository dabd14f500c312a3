import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// Offers a newer version once: "Later" answers false, "Download" true, Escape dismisses.
// A click outside does not close it. Shown by offer() when the controller asks for it.
Popup {
    id: root

    property var controller: null
    property string latestVersion

    signal answered(var answer)

    function finish(answer) {
        if (!visible)
            return
        answered(answer)
        if (controller)
            controller.answerDialog(answer)
        close()
    }

    //! Offers \a latest; the window calls it when the controller asks for the dialog.
    function offer(latest) {
        latestVersion = latest
        open()
    }

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    width: Math.min(360, parent ? parent.width - 32 : 360)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    // Escape (or any other close) without a choice is a dismissal.
    onClosed: if (controller && controller.dialogOpen) controller.answerDialog(null)

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }
    background: Rectangle {
        color: Theme.colors.surface
        radius: 24
    }

    contentItem: ColumnLayout {
        spacing: 0

        PellumBuddy {
            objectName: "update-logo"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 28
            size: 44
            color: Theme.colors.primary
            mood: BuddyItem.Static
        }
        AppText {
            objectName: "update-title"
            Layout.topMargin: 16
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.controller ? root.controller.t("app_update.available_title") : ""
            textStyle: Theme.typography.titleLargeEmphasized
        }
        AppText {
            objectName: "update-body"
            Layout.topMargin: 8
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.controller ? root.controller.t("app_update.available_body", root.latestVersion) : ""
            textStyle: Theme.typography.bodyMedium
            color: Theme.colors.onSurfaceVariant
        }
        RowLayout {
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
            Layout.fillWidth: true
            spacing: 8

            AppButton {
                objectName: "update-later"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                isFullWidth: true
                type: AppButton.Outlined
                text: root.controller ? root.controller.t("app_update.later") : ""
                pressHandler: function () { root.finish(false) }
            }
            AppButton {
                objectName: "update-download"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                isFullWidth: true
                type: AppButton.Primary
                text: root.controller ? root.controller.t("app_update.download") : ""
                pressHandler: function () { root.finish(true) }
            }
        }
    }
}
