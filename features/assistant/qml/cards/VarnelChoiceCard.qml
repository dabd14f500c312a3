import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// One choice among plain options, drawn as a step card: a row per option (the suggested
// one chosen at first and marked recommended), an optional skip and Next. An option that
// picks chats opens the chat picker on Next.
VarnelStepCard {
    id: root

    //! The question state of the waiting card.
    property var question: null
    readonly property var card: question ? question.card : ({})
    readonly property bool sending: !!card.sending
    function t(key) { return root.question ? root.question.t(key) : key }

    steps: card.progress || []
    currentStep: (card.progress || []).findIndex((step) => !!step.current)
    title: card.title || ""
    skipLabel: card.canSkip ? (card.skipLabel || t("varnel.question.skip")) : ""
    skipName: "assistantCardSkip"
    skipHandler: sending ? null : function () { root.question.skip() }
    primaryLabel: t("common.next")
    primaryName: "assistantCardNext"
    busy: !!card.busy
    primaryHandler: sending || !(card.chosen >= 0) ? null : function () { root.question.pick(root.card.chosen) }

    Repeater {
        model: root.card.options || []
        VarnelAskOptionRow {
            required property var modelData
            required property int index
            objectName: "assistantCardRow" + index
            Layout.fillWidth: true
            title: modelData.label || ""
            selected: root.card.chosen === index
            recommended: !!modelData.recommended
            recommendedText: root.card.recommendedLabel || ""
            pressHandler: root.sending ? null : function () { root.question.choose(index) }
        }
    }
}
