import QtQuick
import QtQuick.Controls
import QtTest
import Pellum.Ui
import Pellum.Features.Assistant

// The fill's card (percent in boxes of one digit's width, the bar while it runs, the done
// icon once ended), the footer's view that opens the drafts through the screen's opener,
// the drafts view's panel whose stop asks first, and another conversation's fill as the
// header's pill and the empty conversation's card with its continue, and its details.
// and the drafts view's panel whose stop asks first; the card of the collection an applied
// change changed, which opens its unreviewed drafts; the cards of what became of drafts,
// whose action opens them, the unreviewed ones while some wait, and which a decision replaces
// in a transcript that then widens; a finished fill's card with its line and its run's
// review cards.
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

    // Review cards in the rows of a transcript's list, each row a loader as wide as the list.
    Component {
        id: reviewList
        ListView {
            id: list
            width: 500
            height: 300
            property var cards: [{ collectionId: "orders", name: "Orders", waiting: true, actionable: true,
                                   headline: "2 Unreviewed", declinedLine: "", action: "Review 2" }]
            property var reviewState: QtObject {
                property var cards: list.cards
                function setRefList(refs) {}
            }
            model: 3
            delegate: Loader {
                width: ListView.view.width
                sourceComponent: CollectionReviewCards {
                    host: ({ makeReviewCards: function (owner) { return list.reviewState } })
                    refs: [{ record: "o1", collection: "orders" }]
                }
            }
        }
    }

    // The host's states of a finished fill and its run card, and the review cards' state the
    // run card's references reach.
    Component {
        id: finishedHost
        QtObject {
            id: fakeHost
            property var finished: QtObject {
                property string runUid
                property var names: []
                property string title: "Organised into " + names.join(", ")
                property bool refill: false
                property string status: "3 records found"
                property string line: "Done · went through 12 messages · Stopped. What was found is kept."
            }
            property var run: QtObject {
                property string runUid
                property var refs: []
                property bool partial: false
            }
            property var given: []
            property var reviewState: QtObject {
                property var cards: fakeHost.given.length > 0
                                    ? [{ collectionId: "orders", name: "Orders", waiting: true, actionable: true,
                                         headline: "2 Unreviewed", declinedLine: "", action: "Review 2" }] : []
                function setRefList(refs) { fakeHost.given = refs }
            }
            function makeFillFinished(owner) { return finished }
            function makeRunCard(owner) { return run }
            function makeReviewCards(owner) { return reviewState }
            function t(key) { return key }
        }
    }

    Component {
        id: finishedComponent
        VarnelFillFinished {
            width: 600
            runUid: "run-3"
            collectionNames: ["Orders", "Leads"]
            title: "the transcript's title"
            summary: "the transcript's summary"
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

    // The host of a view of another conversation's fill, as the assistant's host gives it.
    Component {
        id: elsewhereHost
        QtObject {
            property bool hasUserMessages: true
            property QtObject fillElsewhere: QtObject {
                property bool hasCard: true
                property string title: "Organising into Orders"
                property string percent: "42%"
                property real progress: 0.42
                property bool done: false
                property string status: "Keep the app open"
                property bool spinning: false
                property real ring: 0.42
                property string tooltip: "varnel.fill.title"
                property bool canContinue: false
                property int continued: 0
                function continueFill() { continued += 1; return true }
            }
            function t(key) { return key }
        }
    }

    Component {
        id: detailsState
        QtObject {
            property bool hasCard: true
            property bool done: false
            property string heading: "varnel.fill.title"
            property string headline: "About 2 minutes left"
            property real progress: 0.42
            property string meta: "3 chats · 50 of 200 messages"
            property var chips: ["Orders · 4", "Leads · 0"]
            property string note: "varnel.fill.keep_open_short"
            property bool stopping: false
            property bool canContinue: false
            property var calls: []
            function stop() { calls = calls.concat(["stop"]) }
            function continueFill() { calls = calls.concat(["continue"]); return true }
        }
    }

    Component {
        id: detailsComponent
        VarnelFillDetails { width: 268 }
    }

    Component {
        id: pillComponent
        VarnelFillElsewherePill { size: 32 }
    }

    Component {
        id: elsewhereCardComponent
        VarnelFillElsewhereCard { width: 500 }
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

        function test_reviewCardsGoneWhileNothingCountedAreNotLaidOutAgainOnceTheTranscriptWidens() {
            const list = createTemporaryObject(reviewList, root)
            tryVerify(function () { return named(list, "collectionReviewCard").length === 3 })
            // A decision: nothing counts while the states are read again, then the declined card.
            list.cards = []
            wait(0)
            list.width = 600
            list.cards = [{ collectionId: "orders", name: "Orders", waiting: false, actionable: false,
                            headline: "2 declined", declinedLine: "", action: "" }]
            wait(0)
            // The pane beside the transcript closes.
            for (const [width, cardWidth] of [[680, 400], [320, 320]]) {
                list.width = width
                const cards = named(list, "collectionReviewCard")
                compare(cards.length, 3)
                for (let k = 0; k < cards.length; ++k) {
                    compare(cards[k].width, cardWidth)
                    compare(findChild(cards[k], "collectionReviewHeadline").text, "2 declined")
                }
            }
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

        function test_thePillShowsARingThatTurnsUnderOnePercentThenTheDoneIconAndOnlyOnceTheChatHasMessages() {
            const host = createTemporaryObject(elsewhereHost, root)
            const pill = createTemporaryObject(pillComponent, root, { host: host })
            verify(pill.visible)
            compare(pill.width, 32)
            compare(pill.height, 32)
            const ring = findChild(pill, "varnelFillElsewhereRing")
            const doneIcon = findChild(pill, "varnelFillElsewhereDone")
            verify(ring.visible)
            verify(!doneIcon.visible)
            compare(ring.width, 14)
            compare(ring.value, 0.42)
            compare(pill.button.tooltip, "varnel.fill.title")

            // Under one percent: a quarter ring that turns.
            host.fillElsewhere.spinning = true
            compare(ring.value, 0.25)
            verify(ring.turning)
            host.fillElsewhere.spinning = false
            verify(!ring.turning)
            compare(ring.rotation, 0)

            host.fillElsewhere.done = true
            host.fillElsewhere.tooltip = "varnel.fill.details_title_done"
            verify(!ring.visible)
            verify(doneIcon.visible)
            compare(doneIcon.size, 18)
            compare(pill.button.tooltip, "varnel.fill.details_title_done")

            // An empty conversation shows the card instead.
            host.hasUserMessages = false
            verify(!pill.visible)
            compare(pill.width, 0)
            host.hasUserMessages = true
            host.fillElsewhere.hasCard = false
            verify(!pill.visible)
        }

        function test_theCardOffersContinueOnlyForAFinishedFillAndAPressTakesItOver() {
            const host = createTemporaryObject(elsewhereHost, root)
            const view = createTemporaryObject(elsewhereCardComponent, root, { host: host })
            verify(view.visible)
            const card = findChild(view, "varnelFillCard")
            compare(card.width, 400)
            compare(findChild(card, "varnelFillTitle").text, "Organising into Orders")
            compare(findChild(card, "varnelFillStatus").text, "Keep the app open")
            verify(findChild(card, "varnelFillBar").visible)
            compare(findChild(view, "varnelFillContinue"), null)

            host.fillElsewhere.done = true
            host.fillElsewhere.canContinue = true
            verify(!findChild(card, "varnelFillBar").visible)
            let button = null
            tryVerify(function () { button = findChild(view, "varnelFillContinue"); return button !== null })
            compare(button.text, "varnel.fill.continue")
            compare(button.icon, "arrow_forward")
            verify(button.iconAfter)
            button.pressHandler()
            compare(host.fillElsewhere.continued, 1)

            host.fillElsewhere.hasCard = false
            verify(!view.visible)
            compare(view.implicitHeight, 0)
        }

        function test_aFinishedFillShowsItsFinishedCardItsLineAndTheReviewCardsOfItsRun() {
            const host = createTemporaryObject(finishedHost, root)
            const view = createTemporaryObject(finishedComponent, root, { runCards: host, texts: host })
            compare(host.finished.runUid, "run-3")
            compare(host.finished.names, ["Orders", "Leads"])
            compare(host.run.runUid, "run-3")
            const card = findChild(view, "varnelFillFinishedCard")
            compare(findChild(card, "varnelFillTitle").text, "Organised into Orders, Leads")
            compare(findChild(card, "varnelFillStatus").text, "3 records found")
            // The fill card in its finished look: the done icon, no percent and no bar.
            verify(findChild(card, "varnelFillDoneIcon").visible)
            verify(!findChild(card, "varnelFillPercent").visible)
            verify(!findChild(card, "varnelFillBar").visible)
            verify(card.width <= 400)
            compare(findChild(view, "varnelFillFinishedLine").text,
                    "Done · went through 12 messages · Stopped. What was found is kept.")

            // Nothing the run left: no review card; once it has records, their cards.
            const cards = findChild(view, "collectionReviewCards")
            verify(!cards.visible)
            host.run.refs = [{ record: "o1", collection: "orders" }, { record: "o2", collection: "orders", change: "c2" }]
            compare(host.given.length, 2)
            compare(host.given[1].change, "c2")
            tryVerify(function () { return cards.visible && named(cards, "collectionReviewCard").length === 1 })
            compare(findChild(cards, "collectionReviewHeadline").text, "2 Unreviewed")
            verify(!findChild(view, "extractionRunPartial").visible)
            host.run.partial = true
            verify(findChild(view, "extractionRunPartial").visible)
        }

        function test_withoutTheHostsStatesAFinishedFillShowsWhatTheTranscriptGave() {
            const view = createTemporaryObject(finishedComponent, root)
            const card = findChild(view, "varnelFillFinishedCard")
            compare(findChild(card, "varnelFillTitle").text, "the transcript's title")
            compare(findChild(card, "varnelFillStatus").text, "the transcript's summary")
            verify(!findChild(view, "varnelFillFinishedLine").visible)
            verify(!findChild(view, "extractionRunCard").visible)
        }

        function test_theDetailsStopARunningFillAtOnceAndTakeAFinishedOneOverAfterClosing() {
            const state = createTemporaryObject(detailsState, root)
            const details = createTemporaryObject(detailsComponent, root, {
                host: { makeFillDetails: function (owner) { return state }, t: function (key) { return key } },
                closed: function () { state.calls = state.calls.concat(["closed"]) }
            })
            compare(findChild(details, "runDetailsTitle").text, "varnel.fill.title")
            compare(findChild(details, "runDetailsNote").text, "varnel.fill.keep_open_short")
            verify(details.showProgress)
            tryVerify(function () { return named(details, "runDetailsChip").length === 2 })
            let stop = null
            tryVerify(function () { stop = findChild(details, "varnelFillDetailsStop"); return stop !== null })
            compare(stop.text, "varnel.fill.stop")
            stop.pressHandler()
            compare(state.calls, ["stop"], "no question first")
            state.stopping = true
            verify(stop.isLoading)
            verify(stop.pressHandler === null)

            // Finished and still to take over: continue closes the popover, then takes it.
            state.calls = []
            state.done = true
            state.heading = "varnel.fill.details_title_done"
            state.note = ""
            state.canContinue = true
            verify(!details.showProgress)
            compare(findChild(details, "runDetailsTitle").text, "varnel.fill.details_title_done")
            let button = null
            tryVerify(function () { button = findChild(details, "varnelFillContinue"); return button !== null })
            tryVerify(function () { return findChild(details, "varnelFillDetailsStop") === null })
            button.pressHandler()
            compare(state.calls, ["closed", "continue"])

            // Finished elsewhere's no more: no action at all.
            state.canContinue = false
            tryVerify(function () { return findChild(details, "varnelFillContinue") === null })
        }
    }
}
