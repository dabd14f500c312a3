import QtQuick
import QtQuick.Controls
import QtTest
import Pellum.Ui
import Pellum.Features.Assistant

// The fill's card (percent in boxes of one digit's width, the bar while it runs, the done
// icon once ended), the footer's view that opens the drafts through the screen's opener,
// and the drafts view's panel whose stop asks first; the card of the collection an applied
// change changed, which opens its unreviewed drafts; the cards of what became of drafts,
// whose action opens them, the unreviewed ones while some wait.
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
        id: createdScreen
        Item {
            id: screen
            property var opened: []
            property alias card: card
            width: 500
            height: 100
            VarnelDraftsOpener.open: function (collectionId, unreviewedOnly) {
                screen.opened = screen.opened.concat([collectionId + (unreviewedOnly ? ":unreviewed" : ":all")])
            }
            CollectionCreatedCard {
                id: card
                width: 400
                collectionId: "deliveries"
                name: "Shipments"
                texts: ({ t: function (key) { return key } })
            }
        }
    }

    Component {
        id: reviewScreen
        Item {
            id: screen
            property var opened: []
            property alias cards: cards
            property var given: []
            width: 500
            height: 300
            VarnelDraftsOpener.open: function (collectionId, unreviewedOnly) {
                screen.opened = screen.opened.concat([collectionId + (unreviewedOnly ? ":unreviewed" : ":all")])
            }
            QtObject {
                id: reviewState
                property var cards: [
                    { collectionId: "orders", name: "Orders", waiting: true, actionable: true, headline: "2 Unreviewed",
                      declinedLine: "1 declined", action: "Review 2" },
                    { collectionId: "leads", name: "Leads", waiting: false, actionable: true, headline: "3 Added",
                      declinedLine: "", action: "View 3" },
                    { collectionId: "gone", name: "Gone", waiting: false, actionable: false, headline: "4 declined",
                      declinedLine: "", action: "" }]
                function setRefList(refs) { screen.given = refs }
            }
            CollectionReviewCards {
                id: cards
                width: 400
                host: ({ makeReviewCards: function (owner) { return reviewState } })
                refs: [{ record: "o1", collection: "orders" }]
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

        function test_theChangedCollectionsCardOpensItsUnreviewedDrafts() {
            const screen = createTemporaryObject(createdScreen, root)
            compare(findChild(screen.card, "collectionCreatedName").text, "Shipments")
            tryVerify(function () { return screen.card.height > 0 })
            mouseClick(screen.card)
            compare(screen.opened, ["deliveries:unreviewed"])
        }

        function test_reviewCardsOpenTheirDraftsAndOnlyDeclinedOnesTakeNoTap() {
            const screen = createTemporaryObject(reviewScreen, root)
            compare(screen.given.length, 1)
            compare(screen.given[0].record, "o1")
            const cards = named(screen.cards, "collectionReviewCard")
            compare(cards.length, 3)
            tryVerify(function () { return cards[2].height > 0 })
            compare(findChild(cards[0], "collectionReviewDeclined").text, "1 declined")
            verify(findChild(cards[0], "collectionReviewAction").visible)
            verify(!findChild(cards[1], "collectionReviewDeclined").visible)
            verify(!findChild(cards[2], "collectionReviewAction").visible)
            mouseClick(cards[0])
            mouseClick(cards[1])
            mouseClick(cards[2])
            compare(screen.opened, ["orders:unreviewed", "leads:all"])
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
