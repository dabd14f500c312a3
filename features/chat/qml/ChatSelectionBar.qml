import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// Reply, copy, forward and delete for the selected messages, at the window's bottom.
Rectangle {
    id: root

    required property ChatWindowState state
    signal replyRequested(var target)
    signal forwardRequested(var anchor)

    implicitHeight: row.implicitHeight + 4
    color: Qt.rgba(Theme.colors.surface.r, Theme.colors.surface.g, Theme.colors.surface.b, 0.85)

    Rectangle { width: parent.width; height: 1 / Screen.devicePixelRatio; color: Qt.rgba(Theme.colors.outlineVariant.r, Theme.colors.outlineVariant.g, Theme.colors.outlineVariant.b, 0.3) }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        Item { Layout.fillWidth: true }
        AppIconButton {
            objectName: "selectionReply"
            icon: "reply"
            tooltip: qsTr("Reply")
            disabled: !root.state.canReply
            pressHandler: function () {
                root.replyRequested(root.state.replyTarget())
                root.state.exitSelection()
            }
        }
        AppIconButton {
            objectName: "selectionCopy"
            icon: "copy"
            tooltip: qsTr("Copy")
            disabled: !root.state.canCopy
            pressHandler: function () { root.state.copySelection() }
        }
        AppIconButton {
            id: forward
            objectName: "selectionForward"
            icon: "forward"
            tooltip: qsTr("Forward")
            disabled: !root.state.canForward
            pressHandler: function () { root.forwardRequested(forward.mapToItem(null, 0, forward.height)) }
        }
        AppIconButton {
            objectName: "selectionDelete"
            icon: "delete"
            tooltip: qsTr("Delete")
            disabled: !root.state.canDelete
            pressHandler: function () { confirm.open() }
        }
    }

    AppConfirmationDialog {
        id: confirm
        parent: Overlay.overlay
        title: qsTr("Delete messages?")
        message: qsTr("The selected messages are deleted for everyone.")
        confirmButtonText: qsTr("Delete")
        cancelButtonText: qsTr("Cancel")
        isDestructive: true
        icon: "delete"
        disableAllButtonsWhileLoading: true
        property int failures: 0
        confirmAction: function () {
            return new Promise(function (resolve) {
                function done(count) {
                    root.state.deleteFinished.disconnect(done)
                    confirm.failures = count
                    resolve()
                }
                root.state.deleteFinished.connect(done)
                root.state.deleteSelection()
            })
        }
        onAnswered: answer => {
            if (answer !== true)
                return
            if (failures > 0)
                Snackbars.showError(qsTr("Some messages could not be deleted."))
            root.state.exitSelection()
        }
    }
}
