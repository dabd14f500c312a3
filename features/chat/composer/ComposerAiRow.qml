import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The input row while a rewrite runs: the cancel button, the compose instruction field or
// the preview of the draft (shimmering while it is made) and of the result, and the one
// button (compose while instructing, a spinner while waiting, accept in review).
RowLayout {
    id: root

    // The action's name, the composer's text when the row opened, and the chat window.
    required property string action
    required property string draft
    property QtObject contextSource: null
    // (text) => void: the accepted result; () => void: the row is done without one.
    property var acceptHandler: null
    property var closeHandler: null
    readonly property ComposerAiRewrite rewrite: aiState
    readonly property string phase: aiState.phase

    objectName: "composerAiRow"
    spacing: ComposerMetrics.margin

    ComposerAiRewrite {
        id: aiState
        action: root.action
        draft: root.draft
        contextSource: root.contextSource
        onAccepted: text => { if (typeof root.acceptHandler === "function") root.acceptHandler(text) }
        onClosed: { if (typeof root.closeHandler === "function") root.closeHandler() }
    }
    Component.onCompleted: aiState.start()
    Component.onDestruction: aiState.leave()

    ComposerPlainButton {
        objectName: "aiCancelButton"
        Layout.alignment: Qt.AlignBottom
        icon: "close"
        tooltip: ChatTexts.t("common.cancel")
        pressHandler: function () { aiState.cancel() }
    }

    Item {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBottom
        implicitHeight: root.phase === "instructing" ? instruction.implicitHeight : preview.implicitHeight
        ComposerPill {
            id: instruction
            width: parent.width
            anchors.bottom: parent.bottom
            visible: root.phase === "instructing"
            ComposerTextField {
                objectName: "aiInstructionField"
                width: parent.width
                controller: aiState
                hint: ChatTexts.t("chat.input.enhancer.compose_hint")
                autofocus: true
                keyHandler: (key, modifiers) => aiState.handleKey(key, modifiers)
            }
        }
        AiPreview {
            id: preview
            objectName: "aiPreview"
            width: parent.width
            anchors.bottom: parent.bottom
            visible: root.phase !== "instructing"
            text: aiState.text
            loading: root.phase === "loading"
        }
    }

    ComposerActionSlot {
        objectName: "aiActionSlot"
        Layout.alignment: Qt.AlignBottom
        identity: root.phase === "reviewing" ? "ai_accept" : "ai_compose"
        button: Component {
            ComposerFilledButton {
                objectName: root.phase === "reviewing" ? "aiAcceptButton" : "aiComposeButton"
                identity: root.phase === "reviewing" ? "ai_accept" : "ai_compose"
                tone: "themePrimary"
                icon: root.phase === "reviewing" ? "check" : "auto_awesome"
                tooltip: ChatTexts.t(root.phase === "reviewing" ? "common.accept" : "chat.input.enhancer.compose")
                busy: root.phase === "loading"
                pressAction: root.phase === "reviewing" ? function () { aiState.accept() }
                    : root.phase === "instructing" ? function () { aiState.run(aiState.text) }
                    : null
            }
        }
    }
}
