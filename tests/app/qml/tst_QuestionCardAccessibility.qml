import QtQuick
import QtTest
import Pellum.Features.Assistant
import Pellum.Test

// A screen reader reads the assistant's question card as a group named by its question,
// each option as a radio button or check box that reads as it shows, and picks an option
// with its accessible action as a tap would.
Item {
    id: root
    width: 500
    height: 700

    QtObject {
        id: fakeQuestion
        property var card: ({})
        property var calls: []
        signal changed()
        function t(key) { return key === "common.next" ? "Next" : key === "common.submit" ? "Submit" : key }
        function choose(i) { calls = calls.concat(["choose " + i]) }
        function tick(i) { calls = calls.concat(["tick " + i]) }
        function chooseSpan(i) { calls = calls.concat(["span " + i]) }
        function pick(i) { calls = calls.concat(["pick " + i]) }
    }

    Component { id: cardComponent; VarnelQuestionBar { width: 460; question: fakeQuestion } }

    TestCase {
        name: "QuestionCardAccessibility"
        when: windowShown

        function rowOf(card, index) { return findChild(card, "assistantCardRow" + index) }

        function test_cards_data() {
            return [
                { tag: "choice", card: { kind: "choice", title: "Where should the orders go?", chosen: 1, recommendedLabel: "Recommended",
                                          options: [{ label: "A new collection", recommended: true, description: "Made from the chats" },
                                                    { label: "Leads", description: "" }] },
                  // The choice card shows no option descriptions.
                  name: "Where should the orders go?", role: "RadioButton",
                  rows: ["A new collection, Recommended", "Leads"], checked: [false, true], call: "choose 0" },
                { tag: "ask with several answers", card: { kind: "ask", question: "Which fields matter?", multi: true,
                                                           options: [{ label: "Price", ticked: true, description: "What it costs" },
                                                                     { label: "Date", ticked: false, description: "" }] },
                  name: "Which fields matter?", role: "CheckBox", rows: ["Price, What it costs", "Date"], checked: [true, false], call: "tick 0" },
            ]
        }
        function test_cards(data) {
            fakeQuestion.calls = []
            fakeQuestion.card = data.card
            const card = createTemporaryObject(cardComponent, root)
            compare(AccessibilityProbe.role(card), "Grouping")
            compare(AccessibilityProbe.name(card), data.name)
            for (let i = 0; i < data.rows.length; ++i) {
                const row = rowOf(card, i)
                compare(AccessibilityProbe.role(row), data.role)
                compare(AccessibilityProbe.name(row), data.rows[i])
                compare(AccessibilityProbe.states(row).indexOf("checked") >= 0, data.checked[i], AccessibilityProbe.states(row))
                // The row's texts are its name, not nodes of their own.
                compare(AccessibilityProbe.tree(row), [data.role + ": " + data.rows[i]])
            }
            verify(AccessibilityProbe.doAction(rowOf(card, 0), "Toggle"))
            compare(fakeQuestion.calls, [data.call])
        }

        function test_scopeSpansAreRadioButtons() {
            fakeQuestion.calls = []
            fakeQuestion.card = { kind: "scope", title: "How far back?", recommendedLabel: "Recommended", options: [{ label: "Go" }],
                          spans: [{ label: "Last 7 days", selected: true, recommended: true }, { label: "Last 30 days" }] }
            const card = createTemporaryObject(cardComponent, root)
            const first = findChild(card, "assistantScopeSpan0")
            const second = findChild(card, "assistantScopeSpan1")
            compare(AccessibilityProbe.name(first), "Last 7 days, Recommended")
            verify(AccessibilityProbe.states(first).indexOf("checked") >= 0)
            compare(AccessibilityProbe.name(second), "Last 30 days")
            verify(AccessibilityProbe.doAction(second, "Press"))
            compare(fakeQuestion.calls, ["span 1"])
        }
    }
}
