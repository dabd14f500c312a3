import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The line in which the user types: the attach button (the edit's cancel button while an
// edit is open), the pill with the field, and the one action button, bottom-aligned.
RowLayout {
    id: root

    required property ChatComposerHost host
    readonly property ChatComposerController controller: host.controller
    readonly property bool editing: controller !== null && controller.editing.eventId !== undefined
    readonly property var action: host.actionButton
    readonly property alias field: field

    spacing: ComposerMetrics.margin

    function send() {
        if (controller)
            controller.sendFromRow()
    }

    Item {
        Layout.alignment: Qt.AlignBottom
        implicitWidth: ComposerMetrics.control
        implicitHeight: ComposerMetrics.control
        ComposerAttachButton {
            anchors.fill: parent
            visible: !root.editing
            host: root.host
        }
        ComposerPlainButton {
            objectName: "editCancelButton"
            anchors.fill: parent
            visible: root.editing
            icon: "close"
            tooltip: ChatTexts.t("common.cancel")
            pressHandler: function () { root.controller.cancelEdit() }
        }
    }

    ComposerPill {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBottom
        // Wider windows list the members of a typed mention in a pop-up at the "@".
        ComposerMentionPopoverAnchor {
            width: parent.width
            controller: root.controller
            field: field
            active: !Responsive.isMobile
            ComposerTextField {
                id: field
                width: parent.width
                controller: root.controller
                hint: ChatTexts.t("chat.input.type_message")
                keyHandler: (key, modifiers) => root.host.handleKey(key, modifiers)
            }
        }
    }

    ComposerActionSlot {
        id: slot
        objectName: "composerActionSlot"
        Layout.alignment: Qt.AlignBottom
        identity: root.action.identity !== undefined ? root.action.identity : ""
        button: Component {
            ComposerFilledButton {
                objectName: "composerAction_" + identity
                identity: root.action.identity !== undefined ? root.action.identity : ""
                icon: root.action.icon !== undefined ? root.action.icon : "send"
                tooltip: root.action.tooltipKey !== undefined ? ChatTexts.t(root.action.tooltipKey) : ""
                tone: root.action.tone !== undefined ? root.action.tone : "surface"
                busy: root.action.busy === true
                pressAction: root.action.enabled !== true ? null
                    : root.action.action === "send" ? function () { root.send() }
                    : function () { root.controller.startVoiceNow() }
            }
        }
    }

    Connections {
        target: root.controller
        function onSendFailed(afterEdit) {
            Snackbars.showError(ChatTexts.t(afterEdit ? "chat.edit_failed" : "chat.input.error.send_failed"))
        }
    }
}
