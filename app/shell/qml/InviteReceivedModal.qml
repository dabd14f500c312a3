import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.App.Shell

// The invitation modal over the shell: one pending invitation at a time, join or
// decline. Closing it with Escape or the barrier is a dismissal.
Popup {
    id: root

    property InviteModalModel model: null

    // The window's smallest width class (below 600); a popup has no window of its own to ask.
    readonly property bool narrow: parent ? parent.width < 600 : false

    objectName: "inviteModal"
    parent: Overlay.overlay
    modal: true
    dim: true
    // Escape reaches a popup only while it holds the focus.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(360 + 2 * 24, (parent ? parent.width : 408) - 48)
    padding: 24
    visible: model !== null && model.open

    onClosed: if (model && model.open) model.dismiss()

    background: Rectangle {
        radius: 24
        color: Theme.colors.surfaceContainerHigh
    }

    Connections {
        target: root.model
        function onFailed(messageKey, detail) {
            Snackbars.showError(ShellTexts.t(messageKey) + ": " + detail)
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        opacity: 1

        // Anchored rather than laid out: a layout inside a popup that is not shown yet
        // misses the counter's text arriving and leaves it over or past the title.
        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(title.implicitHeight, counter.implicitHeight)
            AppText {
                id: title
                objectName: "inviteTitle"
                anchors.left: parent.left
                anchors.right: counter.left
                anchors.rightMargin: counter.text.length > 0 ? 8 : 0
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: ShellTexts.t("auth.invitation.title")
                textStyle: Theme.typography.titleMedium
            }
            AppText {
                id: counter
                objectName: "inviteCounter"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.model && root.model.count > 1 ? (root.model.currentIndex + 1) + "/" + root.model.count : ""
                textStyle: Theme.typography.labelMedium
                color: Theme.colors.onSurfaceVariant
            }
        }
        Item { Layout.preferredHeight: 20 }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            InitialsAvatar {
                name: root.model ? root.model.workspaceName : ""
                size: 56
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                AppText {
                    objectName: "inviteWorkspace"
                    Layout.fillWidth: true
                    text: root.model && root.model.workspaceName.length > 0 ? root.model.workspaceName
                                                                             : ShellTexts.t("auth.invitation.loading_workspace")
                    textStyle: Theme.typography.titleMedium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    Layout.fillWidth: true
                    visible: root.model && root.model.inviterName.length > 0
                    text: root.model ? ShellTexts.t("auth.invitation.invited_by", root.model.inviterName) : ""
                    textStyle: Theme.typography.bodyMedium
                    color: Theme.colors.onSurfaceVariant
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    Layout.fillWidth: true
                    visible: root.model && root.model.designation.length > 0
                    text: root.model ? ShellTexts.t("auth.invitation.role", root.model.designation) : ""
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
        Item { Layout.preferredHeight: 24 }
        // Join takes two thirds beside decline; on the smallest screens they stack, join first.
        Item {
            id: buttons
            Layout.fillWidth: true
            Layout.preferredHeight: root.narrow ? join.height + 8 + decline.height : Math.max(join.height, decline.height)

            AppButton {
                id: decline
                objectName: "inviteDecline"
                width: root.narrow ? buttons.width : (buttons.width - 8) / 3
                x: 0
                y: root.narrow ? join.height + 8 : 0
                type: AppButton.Text
                text: ShellTexts.t("auth.invitation.decline")
                isLoading: root.model !== null && root.model.busyAction === "decline"
                pressHandler: function () { root.model.decline() }
            }
            AppButton {
                id: join
                objectName: "inviteJoin"
                width: root.narrow ? buttons.width : (buttons.width - 8) * 2 / 3
                x: root.narrow ? 0 : decline.width + 8
                y: 0
                type: AppButton.Primary
                text: ShellTexts.t("auth.invitation.join_workspace")
                isLoading: root.model !== null && root.model.busyAction === "accept"
                pressHandler: function () { root.model.accept() }
            }
        }
    }
}
