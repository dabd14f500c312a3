import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The waiting question in the card its form needs: the asks, the chat scope, a decision
// (a row per option, the pressed one spinning and all inert while its answer is on its
// way, the skip row last) or a plain choice. It registers itself with the question
// pointer, which points to it while it is scrolled away.
Item {
    id: root

    //! The question state of the waiting card.
    property var question: null
    //! The pill above the input that finds this card; none without one.
    property var pointer: null
    readonly property var card: question ? question.card : ({})
    readonly property string kind: card.kind || ""
    function t(key) { return root.question ? root.question.t(key) : key }

    objectName: "assistantCard"
    visible: kind.length > 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    implicitWidth: loader.item ? loader.item.implicitWidth : 0
    // A group named by its question; its rows and buttons are the controls inside.
    Accessible.role: Accessible.Grouping
    Accessible.name: kind === "ask" ? (card.question || "") : (card.title || "")

    Component.onCompleted: if (root.pointer) root.pointer.registerCard(root)
    Component.onDestruction: if (root.pointer) root.pointer.unregisterCard(root)
    onPointerChanged: if (root.pointer) root.pointer.registerCard(root)

    // The decision's rows: one per option, then the skip row when it can be skipped.
    function decisionActions() {
        const options = root.card.options || []
        const pressed = root.card.pressed === undefined ? -1 : root.card.pressed
        const sending = !!root.card.sending
        const rows = options.map((option, i) => ({
            label: option.label || "",
            description: option.description || "",
            primary: !!option.primary,
            destructive: !!option.destructive,
            running: pressed === i,
            onPressed: sending ? null : function () { root.question.pick(i) }
        }))
        if (root.card.canSkip)
            rows.push({ label: root.card.skipLabel || root.t("varnel.question.skip"), description: root.card.skipDoes || "",
                        primary: false, destructive: false, running: false,
                        onPressed: sending ? null : function () { root.question.skip() } })
        return rows
    }

    Loader {
        id: loader
        width: Math.min(root.width, 500)
        sourceComponent: root.kind === "ask" ? askCard
                       : root.kind === "scope" ? scopeCard
                       : root.kind === "action" ? decisionCard
                       : root.kind === "choice" ? choiceCard
                       : null
    }
    Component { id: askCard; VarnelAskCard { question: root.question } }
    Component { id: scopeCard; VarnelScopeCard { question: root.question } }
    Component { id: choiceCard; VarnelChoiceCard { question: root.question } }
    Component {
        id: decisionCard
        VarnelActionCard {
            title: root.card.title || ""
            detail: root.card.detail || ""
            actionName: "assistantCardOption"
            actions: root.decisionActions()
        }
    }
}
