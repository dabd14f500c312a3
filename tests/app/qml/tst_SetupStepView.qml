import QtQuick
import QtTest
import Pellum.Ui
import Pellum.Features.Assistant

// The set-up step of the assistant's transcript: open with its heading, reply and each
// collection's choices; inert while locked; folded into its summary line, which opens to
// its details with a tap; the height following the folded line.
Item {
    id: root
    width: 560
    height: 800

    Component {
        id: viewComponent
        VarnelSetupStepView {
            width: 480
            heading: "How I'll organise your chats"
            body: ""
            summary: "Reading only new messages in each of your chats · Not keeping it updated"
            cards: [{ kind: "collection", uid: "c0", name: "Orders", framed: true, showKeep: true, keeps: true, note: "",
                      sections: [] },
                    { kind: "caution", text: "Checks run only while the app is open." }]
            details: [{ kind: "line", text: "Orders · Every chat · Only new messages" }]
        }
    }

    TestCase {
        name: "SetupStepView"
        when: windowShown

        function shown(item, name) {
            const found = findChild(item, name)
            return !!found && found.visible
        }
        function textsOf(item, name) {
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

        function test_openShowsTheHeadingTheReplyAndTheChoices() {
            const view = createTemporaryObject(viewComponent, root, {
                phase: "open",
                blocks: [{ kind: "paragraph", gap: 0, marker: "", scale: 1,
                           html: function () { return "I will read every chat." } }]
            })
            tryCompare(view, "height", view.implicitHeight)
            verify(shown(view, "varnelSetupStepOpen"))
            compare(findChild(view, "varnelSetupStepHeading").text, "How I'll organise your chats")
            compare(textsOf(view, "varnelSetupCardName"), ["Orders"])
            compare(textsOf(view, "varnelSetupStepCaution"), ["Checks run only while the app is open."])
            verify(shown(view, "varnelSetupStepReply"))
            verify(findChild(view, "varnelSetupStepOpen").enabled)
            tryVerify(function () { return !shown(view, "varnelSetupStepLine") })
        }

        function test_lockedIgnoresInput() {
            const view = createTemporaryObject(viewComponent, root, { phase: "locked" })
            verify(shown(view, "varnelSetupStepOpen"))
            verify(!findChild(view, "varnelSetupStepOpen").enabled)
        }

        function test_foldedShowsTheSummaryAndOpensOnATap() {
            const view = createTemporaryObject(viewComponent, root, {
                phase: "folded", details: [{ kind: "line", text: "Orders · Every chat · Only new messages" },
                                           { kind: "line", text: "You: only the suppliers" }]
            })
            const toggled = createTemporaryObject(signalSpy, root, { target: view, signalName: "toggle" })
            tryVerify(function () { return !shown(view, "varnelSetupStepOpen") })
            verify(shown(view, "varnelSetupStepLine"))
            compare(findChild(view, "assistantStepLine").text, view.summary)
            verify(!shown(view, "varnelStepDetails"))
            mouseClick(findChild(view, "varnelStepHeader"))
            compare(toggled.count, 1)
            view.expanded = true
            verify(shown(view, "varnelStepDetails"))
            // The height follows the opened details.
            const header = findChild(view, "varnelStepHeader")
            tryVerify(function () { return view.height > header.height + 20 }, 2000,
                      "height " + view.height + ", header " + header.height)
        }

        function test_closingCrossFadesIntoTheLine() {
            const view = createTemporaryObject(viewComponent, root, { phase: "open" })
            tryCompare(view, "height", view.implicitHeight)
            const openHeight = view.height
            view.phase = "folded"
            // The open content fades out rather than going at once; the line comes after it.
            verify(shown(view, "varnelSetupStepOpen"))
            verify(!shown(view, "varnelSetupStepLine"))
            tryVerify(function () { return shown(view, "varnelSetupStepLine") }, 2000)
            tryVerify(function () { return !shown(view, "varnelSetupStepOpen") }, 2000)
            tryCompare(view, "height", view.implicitHeight, 2000)
            verify(view.height < openHeight)
        }

        // Details too long for one line wrap, each standing below the one before.
        function test_foldedDetailsWrapWithoutOverlapping() {
            const longLine = "Customer orders · All chats · 100/chat · Not kept updated · Checked first"
            const view = createTemporaryObject(viewComponent, root, {
                width: 240, phase: "folded", expanded: true,
                details: [{ kind: "line", text: longLine }, { kind: "line", text: "Payments · Chats you pick · 3 chats selected" }]
            })
            tryVerify(function () { return shown(view, "varnelStepDetails") })
            const lines = []
            const walk = function (node) {
                if (node.objectName === "varnelStepDetailLine")
                    lines.push(node)
                for (let i = 0; i < node.children.length; ++i)
                    walk(node.children[i])
            }
            walk(view)
            compare(lines.length, 2)
            tryVerify(function () { return lines[0].lineCount > 1 })
            verify(lines[0].height >= lines[0].lineCount * lines[0].font.pixelSize, "height " + lines[0].height)
            tryVerify(function () { return lines[1].y >= lines[0].y + lines[0].height }, 2000,
                      "second line at " + lines[1].y + ", the first " + lines[0].y + " + " + lines[0].height)
        }

        // The transcript's anchor holds an open step in view as what waits for the user, and
        // passes over it once it folded.
        function test_anOpenStepIsWhatTheTranscriptHoldsWhileItWaits() {
            const list = createTemporaryObject(listComponent, root)
            const anchor = createTemporaryObject(anchorComponent, root, { list: list })
            const view = createTemporaryObject(viewComponent, list.contentItem, { phase: "open", y: 420, transcriptAnchor: anchor })
            verify(view.waiting)
            tryCompare(view, "height", view.implicitHeight)
            anchor.act()
            tryCompare(anchor, "state", "holding", 3000)
            // Glided up from 420 to rest about a third down the list's height.
            tryVerify(function () { return Math.abs(view.mapToItem(list, 0, 0).y - list.height / 3) <= 10 }, 2000,
                      "the step rests at " + view.mapToItem(list, 0, 0).y)
            verify(list.contentY > 0)

            anchor.release()
            view.phase = "folded"
            verify(!view.waiting)
            list.contentY = 0
            anchor.act()
            // Nothing waits any more: the end of the list shows instead.
            tryVerify(function () { return list.endShown }, 3000)
            tryCompare(anchor, "state", "idle", 3000)
        }

        Component { id: signalSpy; SignalSpy {} }
    }

    Component {
        id: listComponent
        Flickable {
            property bool endShown: false
            width: 560
            height: 600
            contentWidth: width
            contentHeight: 2000
            function positionViewAtEnd() { endShown = true; contentY = contentHeight - height }
        }
    }
    Component { id: anchorComponent; VarnelTranscriptAnchor {} }
}
