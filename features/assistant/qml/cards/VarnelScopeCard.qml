import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// From when to read the chosen chats, drawn as a step card: a row per span (the model's
// suggestion marked recommended; since asks for its day), the live size of the choice,
// an optional skip and the confirm pill.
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
    note: card.note || ""
    skipLabel: card.canSkip ? (card.skipLabel || t("varnel.question.skip")) : ""
    skipName: "assistantCardSkip"
    skipHandler: sending ? null : function () { root.question.skip() }
    primaryLabel: card.confirmLabel || ""
    primaryName: "assistantScopeConfirm"
    busy: !!card.busy
    primaryHandler: sending || !card.canConfirm ? null : function () { root.question.pick(0) }

    Repeater {
        model: root.card.spans || []
        VarnelAskOptionRow {
            required property var modelData
            required property int index
            objectName: "assistantScopeSpan" + index
            Layout.fillWidth: true
            title: modelData.label || ""
            selected: !!modelData.selected
            recommended: !!modelData.recommended
            recommendedText: root.card.recommendedLabel || ""
            // The since row asks for its day first; a dismissed picker keeps the span.
            pressHandler: root.sending ? null : function () {
                if (index === 3)
                    sincePicker.open()
                else
                    root.question.chooseSpan(index)
            }
        }
    }
    AppText {
        objectName: "assistantScopeEstimate"
        Layout.fillWidth: true
        visible: !!root.card.showEstimate && text.length > 0
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: root.card.estimate || ""
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.tertiary
    }

    // The day a since read starts on: from 1 January 2000 to today.
    Popup {
        id: sincePicker
        objectName: "assistantScopeSincePicker"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: Theme.spaceM
        readonly property date shownDay: root.card.sinceDay || new Date()
        background: Rectangle {
            color: Theme.colors.surfaceContainerHigh
            radius: Theme.radiusM
        }
        contentItem: AppMonthCalendar {
            function dayOf(d) {
                return { year: d.getFullYear(), month: d.getMonth() + 1, day: d.getDate() }
            }
            selected: dayOf(sincePicker.shownDay)
            today: dayOf(root.card.latestDay || new Date())
            firstDay: dayOf(root.card.earliestDay || new Date(2000, 0, 1))
            lastDay: dayOf(root.card.latestDay || new Date())
            onDaySelected: (year, month, day) => {
                sincePicker.close()
                root.question.chooseSince(new Date(year, month - 1, day))
            }
        }
    }
}
