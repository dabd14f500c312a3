import QtQuick
import QtTest
import Pellum.Ui
import Pellum.Features.Assistant

// The assistant's question cards over a stand-in of their state: the step and action card
// layouts, the bar choosing the card of each form, a decision's pressed row, and the ask,
// choice and scope cards while idle and while their answer is on its way.
Item {
    id: root
    width: 560
    height: 800

    QtObject {
        id: fakeQuestion
        property var card: ({})
        property var calls: []
        signal changed()
        function t(key) { return key }
        function record(call) { calls = calls.concat([call]) }
        function choose(i) { record("choose " + i) }
        function tick(i) { record("tick " + i) }
        function pick(i) { record("pick " + i) }
        function skip() { record("skip") }
        function submit() { record("submit") }
        function askNext() { record("next") }
        function askBack() { record("back") }
        function goToAsk(i) { record("ask " + i) }
        function chooseSpan(i) { record("span " + i) }
        function setOwnAnswer(text) { record("own " + text) }
    }

    Component { id: barComponent; VarnelQuestionBar { width: 500; question: fakeQuestion } }
    Component { id: stepCardComponent; VarnelStepCard { width: 500 } }
    Component { id: actionCardComponent; VarnelActionCard { width: 500 } }

    readonly property var askCard: ({
        kind: "ask", question: "Which chats?", multi: true, canNext: true, isLast: false, canBack: true,
        own: "", ownHint: "Your own answer",
        chips: [{ label: "Flat", current: false, done: true, tappable: true },
                { label: "2", current: true, done: false, tappable: true }],
        options: [{ label: "Every chat", description: "", ticked: false },
                  { label: "Amira, Suppliers", description: "", ticked: true }]
    })

    TestCase {
        name: "QuestionCards"
        when: windowShown

        function show(card) {
            fakeQuestion.calls = []
            fakeQuestion.card = card
            return createTemporaryObject(barComponent, root)
        }
        function shown(item, name) {
            const found = findChild(item, name)
            return !!found && found.visible
        }

        function test_stepCardChipsAndButtons() {
            const card = createTemporaryObject(stepCardComponent, root,
                                               { steps: [{ label: "Chats" }, { label: "From when" }], currentStep: 1,
                                                 title: "From when?", primaryLabel: "Confirm" })
            verify(shown(findChild(card, "varnelStepChip0"), "varnelStepChipCheck"), "the step before shows done")
            verify(findChild(card, "varnelStepChip1").current)
            verify(!shown(findChild(card, "varnelStepChip1"), "varnelStepChipCheck"))
            verify(!shown(card, "varnelStepCardSkip"), "no skip label, no skip button")
            verify(shown(card, "varnelStepCardPrimary"))
            compare(findChild(card, "varnelStepCardPrimary").opacity, 0.5, "without an action")
            card.steps = []
            verify(!shown(card, "varnelStepCardChips"))
        }

        function test_actionCardRowsOrPills_data() {
            return [
                { tag: "no descriptions", actions: [{ label: "Start" }, { label: "Later" }], rows: false },
                { tag: "one description", actions: [{ label: "Start" }, { label: "Later", description: "Ask again tomorrow" }],
                  rows: true },
            ]
        }
        function test_actionCardRowsOrPills(data) {
            const card = createTemporaryObject(actionCardComponent, root, { actions: data.actions, actionName: "act" })
            compare(shown(card, "varnelActionCardPills"), !data.rows)
            for (let i = 0; i < data.actions.length; ++i) {
                const action = findChild(card, "act" + i)
                verify(action && action.visible, "action " + i)
                compare(action.hasOwnProperty("description"), data.rows)
            }
            verify(!shown(card, "assistantCardTitle"), "an empty title is left out")
            verify(!shown(card, "varnelActionCardDetail"), "an empty detail is left out")
        }

        function test_actionRowLooks() {
            const card = createTemporaryObject(actionCardComponent, root, {
                actionName: "act",
                actions: [{ label: "Discard", description: "Nothing is saved", primary: true, destructive: true,
                            onPressed: function () {} },
                          { label: "Applying", description: "", running: true },
                          { label: "Later", description: "" }] })
            const destructive = findChild(card, "act0")
            verify(Qt.colorEqual(destructive.labelColor, Theme.colors.error))
            verify(Qt.colorEqual(destructive.border.color, Theme.colors.error))
            verify(Qt.colorEqual(destructive.color, Qt.tint(Theme.colors.surface, Theme.withAlpha(Theme.colors.error, 15))))
            const running = findChild(card, "act1")
            compare(running.opacity, 1, "a running row without an action stays opaque")
            verify(shown(running, "varnelActionRowSpinner"))
            compare(findChild(card, "act2").opacity, 0.5)
            verify(!findChild(card, "act2").press())
        }

        function test_theBarChoosesTheCardOfTheForm_data() {
            return [
                { tag: "ask", card: root.askCard, finds: "assistantCardOwn" },
                { tag: "scope", card: { kind: "scope", title: "From when?", confirmLabel: "Read them",
                                        spans: [{ label: "Only new" }] }, finds: "assistantScopeConfirm" },
                { tag: "decision", card: { kind: "action", title: "Apply?", options: [{ label: "Apply", primary: true }] },
                  finds: "assistantCardOption0" },
                { tag: "choice", card: { kind: "choice", title: "Which chats?", chosen: -1, options: [{ label: "All" }] },
                  finds: "assistantCardNext" },
            ]
        }
        function test_theBarChoosesTheCardOfTheForm(data) {
            const bar = show(data.card)
            verify(bar.visible)
            verify(shown(bar, data.finds), data.finds)
            const others = ["assistantCardOwn", "assistantScopeConfirm", "assistantCardOption0", "assistantCardNext"]
                .filter((name) => name !== data.finds && !(data.tag === "ask" && name === "assistantCardNext"))
            for (const name of others)
                verify(!shown(bar, name), name)
        }

        function test_aDecisionSpinsItsPressedRowAndEveryRowIsInert() {
            const options = [{ label: "Apply", primary: true, description: "" }, { label: "Discard", destructive: true, description: "" }]
            let bar = show({ kind: "action", title: "Apply?", canSkip: true, options: options, pressed: -1 })
            const skipRow = findChild(bar, "assistantCardOption2")
            verify(skipRow && skipRow.visible, "the skip row comes last")
            compare(skipRow.label, "varnel.question.skip")
            verify(!skipRow.primary && !skipRow.destructive)
            verify(findChild(bar, "assistantCardOption1").press())
            compare(fakeQuestion.calls, ["pick 1"])

            bar = show({ kind: "action", title: "Apply?", canSkip: true, options: options, pressed: 1, sending: true })
            verify(shown(findChild(bar, "assistantCardOption1"), "varnelChoicePillSpinner"))
            verify(!shown(findChild(bar, "assistantCardOption0"), "varnelChoicePillSpinner"))
            for (let i = 0; i < 3; ++i)
                verify(!findChild(bar, "assistantCardOption" + i).press(), "row " + i + " is inert")
            compare(fakeQuestion.calls, [])

            bar = show({ kind: "action", title: "Apply?", canSkip: false, options: options })
            verify(!findChild(bar, "assistantCardOption2"), "no skip row")
        }

        function test_anAskCardIdleAndSending_data() {
            return [
                { tag: "idle", extra: {}, live: true, spins: false },
                { tag: "sending a skip", extra: { sending: true, busy: false }, live: false, spins: false },
                { tag: "sending an answer", extra: { sending: true, busy: true }, live: false, spins: true },
            ]
        }
        function test_anAskCardIdleAndSending(data) {
            const bar = show(Object.assign({}, root.askCard, data.extra))
            verify(shown(findChild(bar, "varnelAskChip0"), "varnelStepChipCheck"), "an answered ask's chip shows done")
            compare(findChild(bar, "assistantCardRow1").title, "Amira, Suppliers")
            const next = findChild(bar, "assistantCardNext")
            compare(findChild(next, "varnelChoicePillSpinner").visible, data.spins)
            compare(findChild(bar, "assistantCardOwn").enabled, data.live)
            findChild(bar, "varnelAskChip0").activate()
            findChild(bar, "assistantCardRow0").activate()
            next.press()
            findChild(bar, "assistantCardBack").press()
            compare(fakeQuestion.calls, data.live ? ["ask 0", "tick 0", "next", "back"] : [])
        }

        function test_theOwnAnswerBreaksLinesAndGrowsToThreeLines() {
            const bar = show(root.askCard)
            const field = findChild(bar, "assistantCardOwn")
            field.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_B)
            compare(field.text, "a\nb", "Enter makes a line break")
            verify(fakeQuestion.calls.indexOf("submit") < 0 && fakeQuestion.calls.indexOf("next") < 0)
            compare(fakeQuestion.calls[fakeQuestion.calls.length - 1], "own a\nb")
            const box = findChild(bar, "assistantCardOwnBox")
            field.text = "1"
            waitForRendering(box)
            const oneLine = box.height
            field.text = "1\n2\n3"
            tryVerify(() => box.height > 2 * oneLine, 1000, "three lines tall")
            const threeLines = box.height
            field.text = "1\n2\n3\n4\n5\n6"
            tryVerify(() => field.implicitHeight > 1.5 * threeLines, 1000)
            waitForRendering(box)
            compare(box.height, threeLines, "no taller than three lines")
        }

        function test_theChoiceCardShowsNoDescriptions() {
            const bar = show({ kind: "choice", title: "Which chats?", chosen: 1, canSkip: false, recommendedLabel: "Recommended",
                               options: [{ label: "All", description: "Every chat" }, { label: "Groups", recommended: true }] })
            verify(!shown(findChild(bar, "assistantCardRow0"), "varnelAskOptionDetail"))
            verify(shown(findChild(bar, "assistantCardRow1"), "varnelAskOptionRecommended"))
            verify(!shown(bar, "assistantCardSkip"), "not skippable")
            findChild(bar, "assistantCardNext").press()
            compare(fakeQuestion.calls, ["pick 1"])
        }

        function test_theScopeCardsConfirmAndSizeLine() {
            const bar = show({ kind: "scope", title: "From when?", canSkip: true, confirmLabel: "varnel.chat_scope.confirm",
                               canConfirm: true, showEstimate: true, estimate: "About 1,234 messages in 3 chats",
                               spans: [{ label: "Only new", selected: true }, { label: "Last 7 days", recommended: true }] })
            const confirm = findChild(bar, "assistantScopeConfirm")
            compare(confirm.label, "varnel.chat_scope.confirm")
            const size = findChild(bar, "assistantScopeEstimate")
            verify(size.visible)
            verify(Qt.colorEqual(size.color, Theme.colors.tertiary))
            verify(shown(bar, "assistantCardSkip"))
            findChild(bar, "assistantScopeSpan1").activate()
            confirm.press()
            compare(fakeQuestion.calls, ["span 1", "pick 0"])
        }
    }
}
