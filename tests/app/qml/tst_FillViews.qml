import QtQuick
import QtQuick.Controls
import QtTest
import Pellum.Ui
import Pellum.Features.Assistant

// The fill's card (percent in boxes of one digit's width, the bar while it runs, the done
// icon once ended), the footer's view that opens the drafts through the screen's opener,
// and the drafts view's panel whose stop asks first.
Item {
    id: root
    width: 700
    height: 700

    Component {
        id: cardComponent
        VarnelFillCard {
            title: "Organising into Orders, Leads"
            percent: "18%"
            progress: 0.18
            status: "About 2 minutes left · Keep the app open"
        }
    }

    // A fill card as the footer's state gives it.
    function footerFill(extra) {
        const fill = { hasCard: true, title: "Organising into Orders", percent: "37%", progress: 0.37, done: false,
                       status: "Keep the app open", collectionId: "orders", waitingLine: "" }
        for (const key in extra)
            fill[key] = extra[key]
        return fill
    }

    Component {
        id: screenComponent
        Item {
            id: screen
            property var opened: []
            property alias progress: progress
            width: 500
            height: 300
            VarnelDraftsOpener.open: function (collectionId) { screen.opened = screen.opened.concat([collectionId]) }
            Column {
                width: parent.width
                VarnelFillProgress {
                    id: progress
                    width: parent.width
                }
            }
        }
    }

    Component {
        id: bareProgress
        VarnelFillProgress { width: 400 }
    }

    Component {
        id: panelState
        QtObject {
            property bool hasCard: true
            property string title: "Organising into Orders"
            property string percent: "42%"
            property real progress: 0.42
            property bool done: false
            property string meta: "3 chats · 50 of 200 messages"
            property string status: "Keep the app open"
            property bool stopping: false
            property string conversationId
            property int stops: 0
            function stop() { stops += 1 }
        }
    }

    Component {
        id: panelComponent
        VarnelFillPanel { width: 400 }
    }

    TestCase {
        name: "FillViews"
        when: windowShown

        function named(item, name) {
            const out = []
            const walk = function (node) {
                if (node.objectName === name)
                    out.push(node)
                for (let i = 0; i < node.children.length; ++i)
                    walk(node.children[i])
            }
            walk(item)
            return out
        }

        function test_aRunningCardHasItsPercentInDigitBoxesAndItsBar() {
            const card = createTemporaryObject(cardComponent, root)
            compare(card.implicitWidth, 400)
            const percent = findChild(card, "varnelFillPercent")
            verify(percent.visible)
            compare(percent.text, "18%")
            // "1" and "8" take the same width, so the percent keeps its place as it counts.
            tryVerify(function () { return percent.children.length >= 3 })
            const boxes = []
            for (let i = 0; i < percent.children.length; ++i)
                if (percent.children[i].text === "1" || percent.children[i].text === "8")
                    boxes.push(percent.children[i])
            compare(boxes.length, 2)
            compare(boxes[0].width, boxes[1].width)
            verify(findChild(card, "varnelFillBar").visible)
            verify(!findChild(card, "varnelFillDoneIcon").visible)
            verify(!findChild(card, "varnelFillMeta").visible)

            card.done = true
            verify(!findChild(card, "varnelFillBar").visible)
            verify(!percent.visible)
            verify(findChild(card, "varnelFillDoneIcon").visible)
        }

        function test_aTapOnTheFootersCardOpensTheFillsDraftsThroughTheScreen() {
            const screen = createTemporaryObject(screenComponent, root)
            screen.progress.fill = footerFill({ waitingLine: "Waiting: Payments" })
            verify(screen.progress.visible)
            compare(findChild(screen.progress, "varnelFillWaiting").text, "Waiting: Payments")
            const card = findChild(screen.progress, "varnelFillCard")
            tryVerify(function () { return card.height > 0 })
            mouseClick(card)
            compare(screen.opened, ["orders"])

            // Placed elsewhere in the footer now, it hides here.
            screen.progress.placed = false
            verify(!screen.progress.visible)
        }

        function test_withoutAnOpenerATapDoesNothingAndNothingShowsWithoutAFill() {
            const progress = createTemporaryObject(bareProgress, root)
            verify(!progress.visible)
            progress.fill = footerFill({})
            verify(progress.visible)
            const card = findChild(progress, "varnelFillCard")
            tryVerify(function () { return card.height > 0 })
            mouseClick(card)
            progress.fill = footerFill({ hasCard: false, waitingLine: "Waiting: Payments" })
            verify(progress.visible, "the waiting line alone")
            verify(!card.visible)
        }

        //! The shown button \a name of the open confirmation, in the window's overlay.
        function dialogButton(name) {
            const found = named(root.Overlay.overlay, name)
            for (let i = 0; i < found.length; ++i)
                if (found[i].visible)
                    return found[i]
            return null
        }

        function test_thePanelsStopAsksFirstAndShowsItStopping() {
            const state = createTemporaryObject(panelState, root)
            const panel = createTemporaryObject(panelComponent, root, {
                conversationId: "this conversation",
                host: { makeFillPanel: function (owner) { return state }, t: function (key) { return key } }
            })
            compare(state.conversationId, "this conversation")
            verify(panel.visible)
            compare(findChild(panel, "varnelFillMeta").text, "3 chats · 50 of 200 messages")
            const stop = findChild(panel, "varnelFillStop")
            verify(stop.visible)

            // Cancelled: the fill runs on.
            stop.pressHandler()
            tryVerify(function () { return dialogButton("cancelButton") !== null })
            compare(dialogButton("confirmButton").text, "varnel.fill.stop")
            dialogButton("cancelButton").pressHandler()
            tryVerify(function () { return dialogButton("cancelButton") === null })
            compare(state.stops, 0)

            // Confirmed: it stops.
            stop.pressHandler()
            tryVerify(function () { return dialogButton("confirmButton") !== null })
            dialogButton("confirmButton").pressHandler()
            tryCompare(state, "stops", 1)

            state.stopping = true
            verify(stop.isLoading)
            verify(!stop.pressable)
            state.hasCard = false
            verify(!panel.visible)
        }
    }
}
