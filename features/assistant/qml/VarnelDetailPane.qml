import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant
import Pellum.Features.Collection

// What the assistant screen's detail pane shows: a search's matches, one record (with a way
// back to the matches it came from), a collection's records (limited to the ones just added
// when given) or its drafts for review. Each new pane is a new view; its back and close go
// through the screen's detail state. The drafts list stands in for the conversation cards'
// own drafts view: the collection's review screen limited to what this conversation drafted.
Item {
    id: root

    //! The screen's VarnelDetailState.
    property var details: null
    //! The assistant host, for the texts and the send control.
    property var host: null
    //! The collections' feature host, for the collection and record views.
    property var collectionHost: null
    readonly property string kind: details ? details.kind : ""
    readonly property bool overChat: !!details && details.overChat

    objectName: "varnelDetailPane"

    Rectangle {
        anchors.fill: parent
        color: root.kind === "drafts" || root.kind === "draft" || !root.overChat ? Theme.colors.surfaceContainerLow
                                                                                 : Theme.colors.surface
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
                             : root.kind === "collection" || root.kind === "drafts" || root.kind === "draft" ? collectionPane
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

    // The collection embedded: its records (only those given), or its drafts for review.
    Component {
        id: collectionPane
        CollectionScreen {
            objectName: "varnelCollectionPane"
            host: root.collectionHost
            collectionId: root.details.collectionId
            recordId: root.kind === "draft" ? root.details.draftUid : ""
            unreviewed: root.kind !== "collection"
            // Drafts: the conversation's own in this collection (none until read).
            recordUids: root.kind === "drafts" ? root.details.draftUids
                        : root.kind === "collection" && root.details.hasUids ? root.details.uids : undefined
            assistantShown: true
            closeAction: function () { root.details.closeDetail() }
            openPageAction: function () { root.details.openCollectionPage(root.details.collectionId) }
        }
    }
}
