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
    readonly property bool editing: controller !== null && controller.editing.eventId !== ""
    readonly property composerActionButton action: host.actionButton
    readonly property alias field: field
    // The chosen rewrite action, or "": while one is chosen the rewrite row stands here.
    property string aiAction: ""
    readonly property bool aiShown: aiAction.length > 0

    spacing: ComposerMetrics.margin
    onControllerChanged: aiAction = ""

    function send() {
        if (controller)
            controller.sendFromRow()
    }

    Item {
        Layout.alignment: Qt.AlignBottom
        visible: !root.aiShown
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
        visible: !root.aiShown
        // Wider windows list the members of a typed mention in a pop-up at the "@".
        ComposerMentionPopoverAnchor {
            id: mentionAnchor
            width: parent.width - (aiPen.visible ? aiPen.width : 0)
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
        ComposerAiPenMenu {
            id: aiPen
            anchors.right: parent.right
            anchors.bottom: mentionAnchor.bottom
            visible: root.controller !== null && root.controller.hasText
            pickHandler: action => root.aiAction = action
        }
    }

    ComposerActionSlot {
        id: slot
        objectName: "composerActionSlot"
        Layout.alignment: Qt.AlignBottom
        visible: !root.aiShown
        identity: root.action.identity
        button: Component {
            ComposerFilledButton {
                objectName: "composerAction_" + identity
                identity: root.action.identity
                icon: root.action.icon !== "" ? root.action.icon : "send"
                tooltip: root.action.tooltipKey !== "" ? ChatTexts.t(root.action.tooltipKey) : ""
                tone: root.action.tone !== "" ? root.action.tone : "surface"
                busy: root.action.busy
                pressAction: !root.action.enabled ? null
                    : root.action.action === "send" ? function () { root.send() }
                    : function () { root.controller.startVoiceNow() }
            }
        }
    }

    // The rewrite row with the field's text at that moment; an accepted draft goes into
    // the field and the normal row comes back.
    Loader {
        objectName: "composerAiRowLoader"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBottom
        active: root.aiShown && root.controller !== null
        visible: active
        sourceComponent: ComposerAiRow {
            action: root.aiAction
            draft: root.controller.text
            contextSource: root.host.contextSource
            acceptHandler: text => {
                root.controller.acceptAiDraft(text)
                root.aiAction = ""
            }
            closeHandler: () => root.aiAction = ""
        }
    }

    Connections {
        target: root.controller
        function onSendFailed(afterEdit) {
            Snackbars.showError(ChatTexts.t(afterEdit ? "chat.edit_failed" : "chat.input.error.send_failed"))
        }
    }
}
