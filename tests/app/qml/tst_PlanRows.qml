import QtQuick
import QtTest
import Pellum.Ui
import Pellum.Features.Assistant

// The rows of the plan and change cards: a field's tags and option chips, a changed field's
// options kept, struck and added, a removed field in the error colour, and a new text whose
// old one opens behind its toggle only when it really changed.
Item {
    id: root
    width: 480
    height: 600

    Component {
        id: rowComponent
        VarnelFieldRow { width: 440 }
    }
    Component {
        id: newTextComponent
        VarnelNewText { width: 440 }
    }

    TestCase {
        name: "PlanRows"
        when: windowShown

        function all(item, name) {
            const out = []
            const walk = function (node) {
                if (node.objectName === name && node.visible)
                    out.push(node)
                for (let i = 0; i < node.children.length; ++i)
                    walk(node.children[i])
            }
            walk(item)
            return out
        }

        function test_aFieldShowsItsTagsAndOptionsColouredByNameOrPosition() {
            const row = createTemporaryObject(rowComponent, root, { entry: {
                kind: "field", text: "Colour", icon: "list", kindLabel: "Select", description: "The paint colour.",
                tags: [{ label: "Primary", icon: "key", accent: true }, { label: "Unit: kg", icon: "", accent: false }],
                options: [{ label: "Red", color: "red", index: 0, look: "" }, { label: "Blue", color: "", index: 1, look: "" },
                          { label: "Green", color: "nocolour", index: 2, look: "" }] } })
            waitForRendering(row)
            compare(all(row, "varnelConfigTag").length, 2)
            const chips = all(row, "varnelOptionChip")
            compare(chips.length, 3)
            // A colour name that names no role falls back to the one at the chip's position.
            compare(chips[2].role.color, Theme.colors.roleAt(2).color)
            verify(chips[0].role.color !== chips[1].role.color)
            compare(chips[0].border.width, 0)
        }

        function test_aChangedFieldStrikesItsLostOptionAndOutlinesTheNewOne() {
            const row = createTemporaryObject(rowComponent, root, { entry: {
                kind: "change", text: "Colour", icon: "list", kindLabel: "Select",
                newText: { text: "The paint colour.", old: "", key: "old:e1:f-colour", open: false },
                options: [{ label: "Red", color: "red", index: 0, look: "" }, { label: "Blue", color: "blue", index: 1, look: "removed" },
                          { label: "Charcoal", color: "", index: 2, look: "added" }],
                heldLine: "3 records hold a removed option." } })
            waitForRendering(row)
            const chips = all(row, "varnelOptionChip")
            compare(chips[1].border.color, Theme.colors.error)
            verify(all(chips[1], "varnelOptionLabel")[0].font.strikeout)
            compare(chips[2].border.color, Theme.colors.primary)
            verify(!all(chips[2], "varnelOptionLabel")[0].font.strikeout)
            compare(all(row, "varnelFieldHeld")[0].text, "3 records hold a removed option.")
            // The description did not change: no toggle.
            compare(all(row, "varnelNewTextToggle").length, 0)
        }

        function test_aRemovedFieldIsStruckInTheErrorColour() {
            const row = createTemporaryObject(rowComponent, root, { entry: {
                kind: "removed", text: "Weight", icon: "tag", note: "Deletes its values on 3 records", held: true } })
            waitForRendering(row)
            const name = all(row, "varnelFieldName")[0]
            verify(name.font.strikeout)
            compare(name.color, Theme.colors.error)
            compare(all(row, "varnelFieldNote")[0].color, Theme.colors.error)
        }

        function test_theOldTextOpensBehindItsToggle() {
            const view = createTemporaryObject(newTextComponent, root, { entry: {
                text: "One order placed and paid.", old: "One order placed.", key: "old:e1", open: false,
                toggleLabel: "Show old description" } })
            const toggled = createTemporaryObject(spy, root, { target: view, signalName: "toggle" })
            waitForRendering(view)
            compare(all(view, "varnelNewTextOld").length, 0)
            mouseClick(all(view, "varnelNewTextToggle")[0])
            compare(toggled.count, 1)
            compare(toggled.signalArguments[0][0], "old:e1")
            view.entry = { text: "One order placed and paid.", old: "One order placed.", key: "old:e1", open: true,
                           toggleLabel: "Hide old description" }
            compare(all(view, "varnelNewTextOld")[0].text, "One order placed.")
        }

        Component { id: spy; SignalSpy {} }
    }
}
