import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.AutopilotTabs
import Pellum.Features.Autopilot
import Pellum.Features.Collection

// The queue of one collection: the items that wait for the user's review with approve
// all and reject all, and once one is opened, its record with its source chats beside it
// (from 800 wide), on top of it, or under their sheet when the queue is a page of its own.
// A queue that an approve or reject all drained closes itself once.
Item {
    id: root

    property AutopilotHost host: null
    property var collectionHost: null
    property string collectionUid
    //! The records the queue is limited to; undefined for all.
    property var recordUids: undefined
    property string openDraftUid
    //! The record of the row the draft was opened from, when the host holds one.
    property string openDraftRowUid
    property bool shownAsPage: false
    property bool mobileShell: false
    //! The host's choices; undefined lets the queue decide.
    property var dualPane: undefined
    property var chatsWanted: undefined
    property var openChatsAction: null
    property var hideChatsAction: null
    property bool fullWidth: false
    property var toggleFullWidthAction: null
    property var closeQueueAction: null
    property var closeDraftAction: null
    //! Opens another draft: `(scopeState, recordUid)`.
    property var openDraftAction: null

    // The queue's own state.
    property var chatsChoice: undefined
    property string shownUid
    //! Whether the shown record opens beside its chats, read while it is on the page: a
    //! draft accepted off the page keeps its layout until the queue moves on.
    property bool shownOpensWithChats: false
    property bool decidedAll: false
    property bool closing: false
    //! The scope has read its page once: only then does an empty page mean the draft left it.
    property bool pageRead: false

    readonly property var scopeState: queueScope.state
    readonly property bool draftShown: openDraftUid.length > 0 && shownUid.length > 0
    readonly property var chatsPick: chatsWanted !== undefined && chatsWanted !== null ? chatsWanted : chatsChoice
    readonly property bool opensWithChats: shownUid.length > 0 && shownOpensWithChats
    readonly property bool chatsShown: chatsPick !== undefined && chatsPick !== null ? chatsPick : opensWithChats
    readonly property bool wide: width >= 800
    readonly property bool sideBySide: wide && (dualPane !== undefined && dualPane !== null ? dualPane : chatsShown)
    readonly property string draftLayout: !draftShown ? "list"
                                        : shownAsPage && opensWithChats ? "sheet"
                                        : sideBySide ? "sideBySide"
                                        : chatsPick !== true ? "record" : "chats"

    function t(key) { return root.host ? root.host.t(key) : key }
    function openChats() {
        if (typeof root.openChatsAction === "function") root.openChatsAction()
        else root.chatsChoice = true
    }
    function hideChats() {
        if (typeof root.hideChatsAction === "function") root.hideChatsAction()
        else root.chatsChoice = false
    }
    function resolve() {
        if (root.openDraftUid.length === 0 || root.shownUid.length > 0 || !queueScope.state)
            return
        if (actions.hasRow(root.openDraftUid)) {
            root.shownOpensWithChats = actions.opensWithChats(root.openDraftUid)
            root.shownUid = root.openDraftUid
        } else if (root.pageRead && queueScope.state.rowCount === 0 && root.openDraftRowUid === root.openDraftUid) {
            root.shownOpensWithChats = false
            root.shownUid = root.openDraftUid
        }
    }
    function closeIfDrained() {
        if (!root.decidedAll || root.closing || !queueScope.state || queueScope.state.rowCount > 0)
            return
        root.closing = true
        Qt.callLater(function () {
            if (typeof root.closeQueueAction === "function") root.closeQueueAction()
        })
    }
    function decideAll(accept, anchorItem) {
        if (accept)
            actions.approveAll()
        else
            actions.rejectAll(anchorItem.mapToItem(null, 0, 0, anchorItem.width, anchorItem.height))
    }

    objectName: "draftsPanel"
    onOpenDraftUidChanged: {
        chatsChoice = undefined
        shownUid = ""
        resolve()
    }
    onCollectionUidChanged: {
        chatsChoice = undefined
        shownUid = ""
        decidedAll = false
        closing = false
        pageRead = false
    }

    CollectionScope {
        id: queueScope
        host: root.collectionHost
        collectionId: root.collectionUid
        ownPendingOnly: true
        recordUids: root.recordUids
    }
    Connections {
        target: queueScope.state
        function onRowsChanged() {
            root.closeIfDrained()
            if (root.shownUid.length > 0 && actions.hasRow(root.shownUid))
                root.shownOpensWithChats = actions.opensWithChats(root.shownUid)
            root.resolve()
        }
        function onIsLoadingChanged() {
            if (queueScope.state.isLoading)
                return
            root.pageRead = true
            root.resolve()
        }
    }
    Component.onCompleted: resolve()

    AutopilotDraftsActions {
        id: actions
        host: root.collectionHost
        collection: root.collectionUid
        scope: queueScope.state
        limited: root.recordUids !== undefined && root.recordUids !== null
        onDecided: function (done) {
            if (!done)
                return
            root.decidedAll = true
            root.closeIfDrained()
        }
    }

    // The list.
    ColumnLayout {
        objectName: "draftsQueueList"
        anchors.fill: parent
        visible: root.draftLayout === "list"
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 12
            Layout.topMargin: 8
            spacing: 8
            AppIconButton {
                objectName: "draftsQueueBack"
                icon: "arrow_back"
                size: 18
                tooltip: root.t("common.back")
                pressHandler: function () { if (typeof root.closeQueueAction === "function") root.closeQueueAction() }
            }
            AutopilotCollectionTile {}
            AppText {
                objectName: "draftsQueueTitle"
                Layout.fillWidth: true
                text: root.host ? root.host.collectionName(root.collectionUid) : root.collectionUid
                textStyle: Theme.typography.titleLargeEmphasized
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Loader {
                active: !root.mobileShell
                visible: active
                sourceComponent: decisions
            }
        }
        Loader {
            Layout.alignment: Qt.AlignRight
            Layout.rightMargin: 12
            active: root.mobileShell
            visible: active
            sourceComponent: decisions
        }
        AiMistakesNotice {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            host: root.host
        }
        RecordsTableView {
            objectName: "draftsQueueTable"
            Layout.fillWidth: true
            Layout.fillHeight: true
            host: root.collectionHost
            scope: queueScope.state
            mobileShell: root.mobileShell
            showPagination: true
            pullToRefresh: true
            backgroundColor: Theme.colors.surfaceContainer
            onOpenRecord: function (uid) {
                if (typeof root.openDraftAction === "function")
                    root.openDraftAction(queueScope.state, uid)
            }
        }
    }

    Component {
        id: decisions
        Row {
            spacing: 4
            AppButton {
                objectName: "draftsQueueApproveAll"
                type: AppButton.Text
                spacing: AppButton.Compact
                text: root.t("settings.ai_autopilot.approve_all")
                icon: "check"
                buttonTextColor: Theme.colors.success
                pressHandler: function () { root.decideAll(true, null) }
            }
            AppButton {
                id: queueReject
                objectName: "draftsQueueRejectAll"
                type: AppButton.Text
                spacing: AppButton.Compact
                text: root.t("settings.ai_autopilot.reject_all")
                icon: "block"
                buttonTextColor: Theme.colors.error
                pressHandler: function () { root.decideAll(false, queueReject) }
            }
        }
    }

    // The draft: one layout at a time, each made while it shows.
    Loader {
        objectName: "draftsQueueDraft"
        anchors.fill: parent
        active: root.draftLayout !== "list"
        sourceComponent: root.draftLayout === "sheet" ? sheetLayout
                       : root.draftLayout === "sideBySide" ? sideBySideLayout
                       : root.draftLayout === "record" ? recordLayout : chatsLayout
    }

    Component {
        id: recordViewComponent
        Item {
            id: recordHost
            property real coveredHeight: 0
            property var openChatsAction: null
            Repeater {
                model: root.shownUid.length > 0 ? [root.shownUid] : []
                delegate: RecordView {
                    required property string modelData
                    objectName: "draftsQueueRecord"
                    x: Theme.spaceM
                    y: Theme.spaceM
                    width: recordHost.width - 2 * Theme.spaceM
                    height: recordHost.height - 2 * Theme.spaceM
                    scope: queueScope
                    recordUid: modelData
                    compact: root.shownAsPage
                    showBack: root.draftLayout !== "sideBySide"
                    fullWidth: root.fullWidth
                    hasFullWidthToggle: typeof root.toggleFullWidthAction === "function"
                    hasChats: true
                    closeAfterReview: true
                    continues: true
                    coveredHeight: recordHost.coveredHeight
                    onCloseRequested: if (typeof root.closeDraftAction === "function") root.closeDraftAction()
                    onToggleFullWidth: if (typeof root.toggleFullWidthAction === "function") root.toggleFullWidthAction()
                    onOpenChats: {
                        if (typeof recordHost.openChatsAction === "function") recordHost.openChatsAction()
                        else if (root.draftLayout === "sideBySide") root.hideChats()
                        else root.openChats()
                    }
                    onContinueRequested: uid => {
                        if (typeof root.openDraftAction === "function")
                            root.openDraftAction(queueScope.state, uid)
                    }
                }
            }
        }
    }
    Component {
        id: chatsComponent
        RecordChatsPanel {
            objectName: "draftsQueueChats"
            scope: queueScope
            recordId: root.shownUid
            shownAsPage: root.shownAsPage
            onCloseRequested: root.hideChats()
        }
    }
    Component {
        id: recordLayout
        Loader { sourceComponent: recordViewComponent }
    }
    Component {
        id: sideBySideLayout
        Item {
            objectName: "draftsQueueSideBySide"
            Loader {
                width: Math.max(420, parent.width - 381)
                height: parent.height
                sourceComponent: recordViewComponent
            }
            Rectangle {
                x: parent.width - 381
                width: 1
                height: parent.height
                color: Theme.colors.outlineVariant
            }
            Loader {
                x: parent.width - 380
                width: 380
                height: parent.height
                sourceComponent: chatsComponent
            }
        }
    }
    // Chats chosen on a narrow layout stand in the record's place; Escape or the mouse's
    // back button brings the record back.
    Component {
        id: chatsLayout
        FocusScope {
            objectName: "draftsQueueChatsInstead"
            focus: true
            Keys.onEscapePressed: root.hideChats()
            Loader {
                anchors.fill: parent
                sourceComponent: RecordChatsPanel {
                    scope: queueScope
                    recordId: root.shownUid
                    shownAsPage: root.shownAsPage
                    backAction: function () { root.hideChats() }
                    onCloseRequested: root.hideChats()
                }
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.BackButton
                onClicked: root.hideChats()
            }
            Component.onCompleted: forceActiveFocus()
        }
    }
    Component {
        id: sheetLayout
        DraftChatsSheet {
            objectName: "draftsQueueSheet"
            scope: queueScope
            recordId: root.shownUid
            contentComponent: recordViewComponent
        }
    }
}
