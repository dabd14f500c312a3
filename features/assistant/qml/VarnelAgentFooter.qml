import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// What the assistant is doing, at the end of its transcript, with the mascot in a matching
// mood. While a turn runs: the activity line with its time worked. While a question waits:
// the question's card and the waiting line. Idle: the next steps it suggested as a card of
// actions, the disclaimer, and the mascot asleep beside the thumbs of the last answer.
ColumnLayout {
    id: footer

    property var host: null
    //! The pill that points to the waiting question's card, given by the screen.
    property var questionPointer: null

    readonly property bool running: !!host && host.running
    readonly property bool waiting: !running && !!host && !!host.question.card.kind
    readonly property bool idle: !running && !waiting && !!host && !host.empty
    readonly property var suggestions: host ? host.nextSteps : null
    readonly property var rating: host ? host.answerRating : null

    objectName: "varnelAgentFooter"
    spacing: 0

    function t(key) { return footer.host ? footer.host.t(key) : "" }

    // Running: the activity line of the turn, with the work in progress folded under it.
    AssistantActivity {
        Layout.fillWidth: true
        visible: footer.running
        activity: footer.host ? footer.host.activity : null
        texts: footer.host
    }

    // The waiting question's card. It also shows while a run goes on after the question
    // came, so the card does not blink away mid-turn.
    VarnelQuestionBar {
        Layout.fillWidth: true
        Layout.topMargin: Theme.spaceS
        visible: !!footer.host && !!footer.host.question.card.kind
        question: footer.host ? footer.host.question : null
        pointer: footer.questionPointer ? footer.questionPointer.tracker : null
    }
    // While the question waits: the mascot at ease and the waiting line.
    RowLayout {
        objectName: "assistantWaiting"
        Layout.fillWidth: true
        Layout.topMargin: 10
        visible: footer.waiting
        spacing: Theme.spaceS
        VarnelBuddy {
            moodName: "chilling"
        }
        AppText {
            objectName: "assistantWaitingLine"
            Layout.fillWidth: true
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: footer.t("varnel.question.waiting")
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
    }

    // Idle: the next steps suggested under the latest reply, the first as the main one.
    VarnelActionCard {
        objectName: "assistantSuggestions"
        // As wide as the footer, up to the card's own widest.
        Layout.fillWidth: true
        Layout.bottomMargin: 12
        visible: footer.idle && !!footer.suggestions && footer.suggestions.shown
        title: footer.suggestions ? footer.suggestions.ask : ""
        actionName: "assistantSuggestion"
        actions: {
            const steps = footer.suggestions ? footer.suggestions.steps : []
            const out = []
            for (let i = 0; i < steps.length; ++i) {
                const index = i
                out.push({ label: steps[i].label, primary: i === 0,
                           onPressed: function () {
                               footer.suggestions.tap(index, footer.SheetScrollScope.enclosingSheet() !== null)
                           } })
            }
            return out
        }
    }
    Text {
        objectName: "assistantDisclaimer"
        Layout.fillWidth: true
        visible: footer.idle
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: footer.t("varnel.disclaimer")
        font.family: Theme.typography.bodySmall.font.family
        font.pixelSize: 11
        font.italic: true
        color: Theme.colors.onSurfaceVariant
        opacity: 0.7
    }
    // The mascot asleep, and the thumbs of the last answer, made anew for a newer answer.
    RowLayout {
        objectName: "assistantIdleRow"
        Layout.topMargin: 6
        visible: footer.idle
        spacing: Theme.spaceS
        VarnelBuddy {
            objectName: "assistantIdleBuddy"
            Layout.alignment: Qt.AlignVCenter
            moodName: "snoozing"
            tint: Theme.colors.onSurfaceVariant
        }
        Repeater {
            model: footer.rating && footer.rating.traceId.length > 0 ? [footer.rating.traceId] : []
            // Sized by its buttons, so the row never stretches the thanks that replace them.
            Item {
                required property string modelData
                implicitWidth: reactions.implicitWidth
                implicitHeight: reactions.implicitHeight
                VarnelReactionBar {
                    id: reactions
                    rating: footer.rating ? footer.rating.rating : ""
                    t: function (key) { return footer.t(key) }
                    onRated: function (up, reason, text) { footer.rating.rate(parent.modelData, up, reason, text) }
                }
            }
        }
    }
}
