import QtQuick
import QtTest
import Pellum.Ui
import Pellum.Features.Assistant

// The editable set-up cards of a set-up step: each choice reaches the step's edits with the
// step's key, the collection's uid and the value the card offers; the first set-up card's
// sections, the cadence pills, and a locked step's cards taking no taps.
Item {
    id: root
    width: 560
    height: 900

    QtObject {
        id: recorder
        property var calls: []
        function record(call) { calls = calls.concat([call]) }
        function setKeep(key, uid, on) { record(["setKeep", key, uid, on]) }
        function choose(key, uid, chip, value) { record(["choose", key, uid, chip, value]) }
        function pickChats(key, uid, rule) { record(["pickChats", key, uid, rule]) }
        function setMedia(key, uid, kind, on) { record(["setMedia", key, uid, kind, on]) }
        function setAutoAcceptAll(key, on) { record(["setAutoAcceptAll", key, on]) }
        function setFirstCatchUp(key, count) { record(["setFirstCatchUp", key, count]) }
        function setCadence(key, hours) { record(["setCadence", key, hours]) }
    }

    readonly property var collectionCard: ({
        kind: "collection", uid: "c0", name: "Orders", framed: true, showKeep: true, keeps: true,
        note: "Invoices come as PDFs.",
        sections: [
            { part: "reading", cost: "Files count as messages: 1 document page = 5 messages",
              toggles: [{ kind: "audio", label: "Voice notes", icon: "mic", on: false },
                        { kind: "pdf", label: "Documents", icon: "description", on: true }] },
            { part: "chats", caution: "",
              chips: [{ kind: "menu", id: "rule", icon: "forum", label: "Picked chats",
                        items: [{ label: "All chats", value: "all" }, { label: "All except", value: "except" }] },
                      { kind: "picked", id: "picked", label: "2 chats", rule: "selected",
                        rooms: [{ id: "r1", name: "Anna" }, { id: "r2", name: "Ben" }] }] },
            { part: "keeping",
              chips: [{ kind: "menu", id: "auto", icon: "fact_check", label: "Wait for me to check",
                        items: [{ label: "Wait for me to check", note: "They wait in Drafts.", value: false },
                                { label: "Add automatically", note: "They go straight in.", value: true }] }] }
        ] })
    readonly property var firstCard: ({
        kind: "first",
        sections: [
            { kind: "keep", label: "Keep updated", body: "After the first read…",
              chips: [{ uid: "c0", label: "Orders", on: true }, { uid: "c1", label: "Leads", on: false }] },
            { kind: "records", label: "When I find new records",
              options: [{ title: "Wait for me to check", detail: "", value: false, selected: true },
                        { title: "Add automatically", detail: "", value: true, selected: false }] },
            { kind: "farBack", label: "How far back", body: "I'll go once through…",
              pills: [{ label: "50 per chat", value: 50, selected: false }, { label: "100 per chat", value: 100, selected: true }],
              reach: "Up to 100 messages in each of your 2 chats · about 130 in all", cost: "Reading this far back…" }
        ] })
    readonly property var cadenceCard: ({
        kind: "cadence", question: "How often should I check for new messages?", caution: "Checking more often…",
        pills: [{ label: "Every hour", value: 1, selected: false }, { label: "Every 6 hours", value: 6, selected: true }] })

    Component {
        id: stepComponent
        VarnelSetupStepView {
            width: 480
            phase: "open"
            heading: "Here's the change"
            stepKey: "setup:7"
            edits: recorder
        }
    }

    TestCase {
        name: "SetupCards"
        when: windowShown

        function init() { recorder.calls = [] }

        function named(item, name) {
            const found = findChild(item, name)
            verify(!!found, name)
            return found
        }
        function texts(item, name) {
            const out = []
            const walk = function (node) {
                if (node.objectName === name && node.visible)
                    out.push(node.text)
                for (let i = 0; i < node.children.length; ++i)
                    walk(node.children[i])
            }
            walk(item)
            return out
        }

        function test_aCollectionsCardSendsEachChoiceUnderTheStepsKey() {
            let anchored = null
            const view = createTemporaryObject(stepComponent, root, {
                cards: [root.collectionCard], anchorPicker: function (item) { anchored = item } })
            waitForRendering(view)
            compare(texts(view, "varnelSetupCardName"), ["Orders"])
            compare(texts(view, "varnelSetupCardNote"), ["Invoices come as PDFs."])
            compare(texts(view, "varnelSetupCost"), ["Files count as messages: 1 document page = 5 messages"])

            mouseClick(named(view, "varnelSetupToggle_audio"))
            mouseClick(named(view, "varnelSetupToggle_pdf"))
            mouseClick(named(view, "varnelSetupPickedChip"))
            compare(recorder.calls, [["setMedia", "setup:7", "c0", "audio", true],
                                  ["setMedia", "setup:7", "c0", "pdf", false],
                                  ["pickChats", "setup:7", "c0", "selected"]])
            compare(anchored, named(view, "varnelSetupPickedChip"))

            // The rule menu: a rule that picks chats opens the picker at the chip.
            const rule = named(view, "varnelSetupMenuChip_rule")
            rule.chosen("except")
            rule.chosen("all")
            compare(recorder.calls.slice(3), [["pickChats", "setup:7", "c0", "except"],
                                           ["choose", "setup:7", "c0", "rule", "all"]])
            compare(anchored, rule)
            named(view, "varnelSetupMenuChip_auto").chosen(true)
            compare(recorder.calls[5], ["choose", "setup:7", "c0", "auto", true])
        }

        function test_theMenuChipListsItsItemsWithTheirNotes() {
            const view = createTemporaryObject(stepComponent, root, { cards: [root.collectionCard] })
            waitForRendering(view)
            const chip = named(view, "varnelSetupMenuChip_auto")
            compare(named(chip, "varnelSetupMenuChipLabel").text, "Wait for me to check")
            compare(chip.entries.length, 2)
            chip.open()
            tryVerify(function () { return chip.isOpen })
            const items = []
            for (let i = 0; i < chip.menu.count; ++i)
                items.push(chip.menu.itemAt(i).text)
            compare(items, ["Wait for me to check", "Add automatically"])
            chip.menu.itemAt(1).triggered()
            compare(recorder.calls, [["choose", "setup:7", "c0", "auto", true]])
        }

        function test_theKeepSwitchAsksForTheOppositeValue() {
            const view = createTemporaryObject(stepComponent, root, { cards: [root.collectionCard] })
            waitForRendering(view)
            const keep = named(view, "varnelSetupKeepSwitch")
            verify(keep.value)
            keep.changeHandler(false)
            compare(recorder.calls, [["setKeep", "setup:7", "c0", false]])
        }

        function test_theFirstSetUpCardsSectionsSendTheirChoices() {
            const view = createTemporaryObject(stepComponent, root, { cards: [root.firstCard], heading: "How I'll organise your chats" })
            waitForRendering(view)
            compare(texts(view, "varnelFirstSetupReach"), ["Up to 100 messages in each of your 2 chats · about 130 in all"])
            mouseClick(named(view, "varnelFirstSetupKeep_c1"))
            mouseClick(named(view, "varnelFirstSetupRecords_auto"))
            mouseClick(named(view, "varnelFirstSetupFarBack_50"))
            compare(recorder.calls, [["setKeep", "setup:7", "c1", true],
                                  ["setAutoAcceptAll", "setup:7", true],
                                  ["setFirstCatchUp", "setup:7", 50]])
        }

        function test_theCadencePillsSetTheCadence() {
            const view = createTemporaryObject(stepComponent, root, { cards: [root.collectionCard, root.cadenceCard] })
            waitForRendering(view)
            verify(named(view, "varnelSetupCadence_6").selected)
            verify(!named(view, "varnelSetupCadence_1").selected)
            mouseClick(named(view, "varnelSetupCadence_1"))
            compare(recorder.calls, [["setCadence", "setup:7", 1]])
        }

        function test_aLockedStepsCardsTakeNoTaps() {
            const view = createTemporaryObject(stepComponent, root, { cards: [root.firstCard], phase: "locked" })
            waitForRendering(view)
            mouseClick(named(view, "varnelFirstSetupKeep_c1"))
            mouseClick(named(view, "varnelFirstSetupFarBack_50"))
            compare(recorder.calls, [])
        }
    }
}
