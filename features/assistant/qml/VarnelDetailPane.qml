import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant
import Pellum.Features.Collection
import Pellum.Features.AutopilotTabs

// What the assistant screen's detail pane shows: a search's matches, one record (with a way
// back to the matches it came from), a collection's records (limited to the ones just added
// when given) or its drafts for review. Each new pane is a new view; its back and close go
// through the screen's detail state. The drafts list is the conversation's own drafts view; one
// draft opens in the autopilot's review of one draft at a time, stepping through the list.
Item {
    id: root

    //! The screen's VarnelDetailState.
    property var details: null
    //! The assistant host, for the texts and the send control.
    property var host: null
    //! The collections' feature host, for the collection and record views.
    property var collectionHost: null
    //! The autopilot's host, for the review of one draft.
    property var autopilotHost: null
    readonly property string kind: details ? details.kind : ""
    readonly property bool overChat: !!details && details.overChat

    objectName: "varnelDetailPane"

    Rectangle {
        anchors.fill: parent
        // Over the chat the surface colour; beside it, in the bottom sheet and for drafts the
        // low surface container.
        color: root.kind === "drafts" || root.kind === "draft" || !root.details || root.details.placement !== "over"
               ? Theme.colors.surfaceContainerLow : Theme.colors.surface
    }

    // Keyed by the pane: a new pane is a new view.
    Repeater {
        model: root.kind.length > 0 ? [root.details.key] : []
        delegate: Loader {
            required property string modelData
            width: root.width
            height: root.height
            sourceComponent: root.kind === "matches" ? matchesPane
                             : root.kind === "record" ? recordPane
                             : root.kind === "drafts" ? draftsPane
                             : root.kind === "draft" ? draftPane
                             : root.kind === "collection" ? collectionPane
                             : null
        }
    }

    Component {
        id: matchesPane
        RecordSearchMatchesPage {
            matches: root.details.matches
            host: root.host
            overChat: root.overChat
            onCloseRequested: root.details.closeDetail()
            onOpenRecord: function (recordUid) {
                root.details.openRecord(root.details.collectionId, recordUid, true, "")
            }
            onOpenCollection: root.details.openMatchesCollection()
        }
    }

    Component {
        id: recordPane
        Item {
            CollectionScope {
                id: scope
                host: root.collectionHost
                collectionId: root.details.collectionId
                attachToAssistant: false
            }
            RecordView {
                objectName: "varnelRecordPane"
                x: Theme.spaceM
                y: Theme.spaceM
                width: parent.width - 2 * Theme.spaceM
                height: parent.height - 2 * Theme.spaceM
                scope: scope
                recordUid: root.details.recordUid
                // Back to the matches it came from, or over the chat; the cross beside it.
                showBack: root.details.hasFrom || root.overChat
                showAsk: false
                onCloseRequested: {
                    if (root.details.hasFrom)
                        root.details.back()
                    else
                        root.details.closeDetail()
                }
            }
        }
    }

    Component {
        id: draftsPane
        VarnelDraftsView {
            host: root.host
            collectionHost: root.collectionHost
            conversationId: root.host ? root.host.conversationId : ""
            collectionUid: root.details.collectionId
            backToList: root.details.backToList
            overChat: root.overChat
            closeAction: function () { root.details.closeDetail() }
            showDraftAction: function (collection, uid, uids) { root.details.showDraft(collection, uid, uids) }
            openAddedAction: function (collection, uids) { root.details.openAdded(collection, uids) }
            openCollectionPageAction: function (collection) { root.details.openCollectionPage(collection) }
        }
    }

    // One draft of the queue: its record with its source chats; back is the drafts list,
    // the next draft stays in the same queue.
    Component {
        id: draftPane
        AutopilotDraftsPanel {
            objectName: "varnelDraftPane"
            host: root.autopilotHost
            collectionHost: root.collectionHost
            collectionUid: root.details.collectionId
            recordUids: root.details.hasUids ? root.details.uids : undefined
            openDraftUid: root.details.draftUid
            openDraftRowUid: root.details.draftUid
            dualPane: false
            closeQueueAction: function () { root.details.closeDetail() }
            closeDraftAction: function () { root.details.showDraftList(root.details.collectionId) }
            openDraftAction: function (scope, uid) {
                root.details.showDraft(root.details.collectionId, uid, root.details.uids)
            }
        }
    }

    // The collection embedded: its records, only those given.
    Component {
        id: collectionPane
        CollectionScreen {
            objectName: "varnelCollectionPane"
            host: root.collectionHost
            collectionId: root.details.collectionId
            recordUids: root.details.hasUids ? root.details.uids : undefined
            assistantShown: true
            closeAction: function () { root.details.closeDetail() }
            openPageAction: function () { root.details.openCollectionPage(root.details.collectionId) }
        }
    }
}
