import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.AutopilotTabs
import Pellum.Features.Autopilot
import Pellum.Features.Collection

// The autopilot page's tab contents: the drafts cards (with the collection's queue beside
// the page, or in the narrow shell as the page `queuePage` that the shell's portal pushes
// while `queue.pageShown`), the collection cards two to a row from 760 wide, and the run
// history. A tap on the tab's empty space closes the queue.
Item {
    id: root

    property AutopilotHost host: null
    property AutopilotPageState page: null
    property var collectionHost: null
    //! The page body the queue stands over, and the pane that scrolls the tabs.
    property Item section: null
    property Flickable pane: null
    property bool narrowShell: false

    readonly property AutopilotQueueState queue: queueState
    readonly property Component queuePage: queuePageComponent
    readonly property string tab: page ? page.tab : "drafts"
    //! The part of the cards' end the queue covers, animated with the queue's toggles.
    readonly property real endGap: section ? Math.max(0, section.width - (root.width + root.mapToItem(section, 0, 0).x)) : 0
    property real coveredWidth: Math.max(0, queueState.coveredWidth - endGap)
    Behavior on coveredWidth {
        NumberAnimation { duration: queueState.toggleDuration; easing.type: Easing.OutCubic }
    }

    function t(key) { return root.host ? root.host.t(key) : key }
    //! Opens the set-up dialog of \a uid with the page's chats.
    function setUp(uid) {
        const dialog = setupDialog.createObject(root, { collectionUid: uid })
        if (dialog)
            dialog.open()
    }
    //! The card of \a uid on the tab shown, if made.
    function cardOf(uid) {
        const prefix = root.tab === "collections" ? "collectionCard_" : "draftsCard_"
        const find = function (item) {
            if (!item)
                return null
            if (item.objectName === prefix + uid)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const hit = find(item.children[i])
                if (hit)
                    return hit
            }
            return null
        }
        return find(tabLoader.item)
    }
    //! The pane's position that shows the card of \a uid a tenth of its height from the top;
    //! -1 without the card.
    function cardTop(uid) {
        const card = cardOf(uid)
        if (!card || !root.pane)
            return -1
        const y = card.mapToItem(root.pane.contentItem, 0, 0).y
        return Math.max(0, Math.min(y - 0.1 * root.pane.height, root.pane.contentHeight - root.pane.height))
    }
    function scrollToCard(uid) {
        const top = cardTop(uid)
        if (top < 0)
            return
        root.pane.contentY = top
        // Cards above it may still be laid out in the next frames: it is kept in place
        // over a few of them unless the user moves the pane.
        root.keptCard = uid
        root.framesKept = 20
        if (root.page)
            root.page.scrolledToHighlight()
    }
    property string keptCard
    property int framesKept: 0
    //! The height of the collections row drawn last, for the rows not drawn yet.
    property real drawnRowHeight: 200
    //! Scrolls to the highlighted card once \a frames more frames were drawn, so that the
    //! cards made for it have been laid out; the card is the one highlighted then.
    function scrollAfterFrames(frames) {
        root.scrollRetries = 30
        root.scrollPending = true
        root.framesBeforeScroll = Math.max(1, frames)
        if (root.Window.window)
            root.Window.window.update()
    }
    property bool scrollPending: false
    property int framesBeforeScroll: 0
    //! Frames more to wait for the highlighted card, which its row makes after placing it.
    property int scrollRetries: 0
    //! The card the page highlights; a new one (a page given, a route's collection set) is
    //! scrolled to.
    readonly property string highlightKey: page ? page.highlightCollection : ""
    onHighlightKeyChanged: if (highlightKey.length > 0) scrollAfterFrames(2)
    function consumeLater() {
        if (!root.page || root.page.flashingCard.length === 0)
            return
        Qt.callLater(function () {
            if (root.page && root.visible && root.page.flashingCard.length > 0)
                root.page.consumeHighlight()
        })
    }

    objectName: "autopilotTabs"
    implicitHeight: tabLoader.item ? tabLoader.item.implicitHeight : 0

    AutopilotQueueState {
        id: queueState
        host: root.collectionHost
        availableWidth: root.section ? root.section.width : root.width
        narrowShell: root.narrowShell
    }

    Connections {
        target: root.page
        function onChanged() { root.consumeLater() }
        function onScrollToHighlight(frames) { root.scrollAfterFrames(frames) }
    }
    Connections {
        target: root.Window.window
        enabled: root.scrollPending
        function onFrameSwapped() {
            if (--root.framesBeforeScroll > 0) {
                root.Window.window.update()
                return
            }
            if (root.page && root.page.highlightCollection.length > 0 && root.cardOf(root.page.highlightCollection) === null
                    && root.scrollRetries-- > 0) {
                root.framesBeforeScroll = 1
                root.Window.window.update()
                return
            }
            root.scrollPending = false
            if (root.page && root.page.highlightCollection.length > 0)
                root.scrollToCard(root.page.highlightCollection)
        }
    }
    Connections {
        target: root.Window.window
        enabled: root.framesKept > 0
        function onFrameSwapped() {
            if (!root.pane || root.pane.moving || root.pane.dragging || --root.framesKept <= 0) {
                root.framesKept = 0
                return
            }
            const top = root.cardTop(root.keptCard)
            if (top >= 0 && Math.abs(root.pane.contentY - top) > 0.5)
                root.pane.contentY = top
            root.Window.window.update()
        }
    }
    Component.onCompleted: consumeLater()

    // Taps that no card takes.
    MouseArea {
        objectName: "tabsBackground"
        anchors.fill: parent
        onClicked: if (queueState.queueCollection.length > 0) queueState.closeQueue()
    }

    Loader {
        id: tabLoader
        width: parent.width
        sourceComponent: root.tab === "collections" ? collectionsTab : root.tab === "history" ? historyTab : draftsTab
    }

    Component {
        id: noCollections
        AppText {
            objectName: "noCollections"
            text: root.t("settings.ai_autopilot.no_collections")
            textStyle: Theme.typography.bodyMedium
            color: Theme.colors.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }

    Component {
        id: draftsTab
        ColumnLayout {
            objectName: "draftsTab"
            spacing: 8
            Loader {
                Layout.fillWidth: true
                active: !!root.page && !root.page.hasCollections
                visible: active
                sourceComponent: noCollections
            }
            AiMistakesNotice {
                objectName: "draftsAiNotice"
                Layout.fillWidth: true
                visible: !!root.page && root.page.anyUnreviewed
                host: root.host
            }
            Repeater {
                model: AutopilotKeyList { keys: root.page ? root.page.draftsOrder : [] }
                delegate: AutopilotDraftsCard {
                    required property string key
                    Layout.fillWidth: true
                    host: root.host
                    page: root.page
                    collectionHost: root.collectionHost
                    collectionUid: key
                    coveredWidth: root.coveredWidth
                    highlighted: !!root.page && root.page.flashingCard === key
                    openQueue: function () { queueState.openDrafts(key) }
                    openDraft: function (scope, uid) { queueState.openDraft(key, scope, uid) }
                    setUp: function () { root.setUp(key) }
                }
            }
        }
    }

    Component {
        id: collectionsTab
        ColumnLayout {
            id: grid
            objectName: "collectionsTab"
            spacing: 8
            Loader {
                Layout.fillWidth: true
                active: !!root.page && !root.page.hasCollections
                visible: active
                sourceComponent: noCollections
            }
            Repeater {
                model: AutopilotKeyList { keys: root.page ? (root.page.revision, root.page.collectionRows(root.width)) : [] }
                // Two cards of equal width and height, or one. Only the rows within the
                // pane's view (and a screen's worth around it) and the highlighted card's
                // row hold their cards; the others keep the height they were last drawn at,
                // or the last drawn row's, so the tab makes no more than a page of cards.
                delegate: RowLayout {
                    id: row
                    required property string key
                    required property int index
                    readonly property var cells: key.split("\u0001")
                    // Made at the top until the layout places it: only then is its place known.
                    readonly property bool placed: index === 0 || y > 0
                    readonly property real topInPane: root.pane
                        ? (root.pane.contentY, grid.y, row.y, row.mapToItem(root.pane.contentItem, 0, 0).y) : 0
                    // The window's height stands in for a pane not laid out yet.
                    readonly property real screen: root.pane && root.pane.height > 0 ? root.pane.height
                                                 : Math.max(1, root.Window.height)
                    readonly property bool nearView: !root.pane
                        || (topInPane + Math.max(height, 1) > root.pane.contentY - screen
                            && topInPane < root.pane.contentY + 2 * screen)
                    readonly property bool wanted: placed && nearView
                    // Taken after the layout's pass that placed the row: making or dropping
                    // its cards changes its height, which the same pass cannot lay out again.
                    // The highlighted card's row is made at once, so that the card is there
                    // to flash before the page marks its flash as shown.
                    property bool nearMade: false
                    readonly property bool made: nearMade || holds(root.highlightKey) || holds(root.keptCard)
                    onWantedChanged: takeWanted.restart()
                    Component.onCompleted: if (wanted) takeWanted.restart()
                    function holds(uid) { return uid.length > 0 && cells.indexOf(uid) >= 0 }
                    property real drawnHeight: -1
                    objectName: "collectionsRow"
                    Layout.fillWidth: true
                    Layout.minimumHeight: made ? 0 : (drawnHeight >= 0 ? drawnHeight : root.drawnRowHeight)
                    spacing: 8
                    onImplicitHeightChanged: if (made && implicitHeight > 0) {
                        drawnHeight = implicitHeight
                        root.drawnRowHeight = implicitHeight
                    }
                    Timer {
                        id: takeWanted
                        interval: 0
                        onTriggered: row.nearMade = row.wanted
                    }
                    Repeater {
                        model: row.cells
                        delegate: Item {
                            required property string modelData
                            objectName: modelData.length > 0 ? "collectionCell" : "collectionEmptyCell"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            // Equal shares of the row.
                            Layout.preferredWidth: 1
                            implicitHeight: card.item ? card.item.implicitHeight : 0
                            Loader {
                                id: card
                                anchors.fill: parent
                                active: parent.modelData.length > 0 && row.made
                                sourceComponent: AutopilotCollectionCard {
                                    host: root.host
                                    page: root.page
                                    collectionUid: modelData
                                    highlighted: !!root.page && root.page.flashingCard === modelData
                                    narrowShell: root.narrowShell
                                    setUp: function () { root.setUp(modelData) }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: historyTab
        AutopilotHistory {
            host: root.host
            page: root.page
            flickable: root.pane
        }
    }

    // The queue over the page's end edge.
    CollectionSidePanel {
        id: sidePanel
        objectName: "draftsQueuePanel"
        parent: root.section ? root.section : root
        z: 10
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        sharedWidth: queueState.sharedWidth
        resizable: queueState.resizable
        minWidth: queueState.minimumWidth
        maxWidth: queueState.availableWidth
        fixedWidth: queueState.fullWidth ? queueState.availableWidth : -1
        duration: queueState.toggleDuration
        visible: queueState.panelShown || slideAnimation.running
        transform: Translate { id: slide }
        onWidthDragged: width => queueState.dragTo(width)

        // Taps inside the panel never reach the page under it.
        MouseArea { anchors.fill: parent }
        Loader {
            anchors.fill: parent
            active: queueState.panelShown
            sourceComponent: AutopilotDraftsPanel {
                host: root.host
                collectionHost: root.collectionHost
                collectionUid: queueState.queueCollection
                openDraftUid: queueState.openDraftUid
                openDraftRowUid: queueState.openDraftUid
                dualPane: queueState.dualPane
                chatsWanted: queueState.chatsWanted
                openChatsAction: function () { queueState.toggleChats() }
                hideChatsAction: function () { queueState.closeChats(true) }
                fullWidth: queueState.sharedFullWidth
                toggleFullWidthAction: function () { queueState.toggleExpand() }
                closeQueueAction: function () { queueState.closeQueue() }
                closeDraftAction: function () { queueState.closeDraft(true) }
                openDraftAction: function (scope, uid) { queueState.openDraft(queueState.queueCollection, scope, uid) }
            }
        }
    }
    Connections {
        target: queueState
        property bool shown: false
        function onChanged() {
            const next = queueState.panelShown
            if (next === shown)
                return
            shown = next
            slideAnimation.stop()
            slideAnimation.from = next ? sidePanel.width : 0
            slideAnimation.to = next ? 0 : sidePanel.width
            slideAnimation.start()
        }
    }
    NumberAnimation {
        id: slideAnimation
        target: slide
        property: "x"
        duration: 220
        easing.type: Easing.OutCubic
    }

    Component {
        id: setupDialog
        AutopilotSetupDialog {
            host: root.host
            page: root.page
            narrowShell: root.narrowShell
        }
    }

    // The narrow shell's queue page.
    Component {
        id: queuePageComponent
        Rectangle {
            objectName: "draftsQueuePage"
            color: Theme.colors.surfaceContainerLow
            Loader {
                anchors.fill: parent
                active: queueState.hasQueue
                sourceComponent: AutopilotDraftsPanel {
                    host: root.host
                    collectionHost: root.collectionHost
                    collectionUid: queueState.queueCollection
                    openDraftUid: queueState.openDraftUid
                    openDraftRowUid: queueState.openDraftUid
                    shownAsPage: true
                    mobileShell: true
                    dualPane: false
                    chatsWanted: queueState.chatsWanted
                    openChatsAction: function () { queueState.openChats() }
                    hideChatsAction: function () { queueState.closeChats(false) }
                    closeQueueAction: function () { queueState.closeQueue() }
                    closeDraftAction: function () { queueState.closeDraft(false) }
                    openDraftAction: function (scope, uid) { queueState.openDraft(queueState.queueCollection, scope, uid) }
                }
            }
        }
    }
}
