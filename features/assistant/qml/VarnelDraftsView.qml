import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.AutopilotTabs
import Pellum.Features.Collection

// What one assistant conversation drafted in a collection, for review: the conversation's
// unreviewed drafts and records with its pending AI changes, listed through the collection's
// scope in drafts mode, with approve all and reject all through the review actions. A row
// opens that one draft. The list closes itself once a decision of all left nothing.
Item {
    id: root

    //! The text table (`t`, `plural`).
    property var texts: null
    property var collectionHost: null
    //! The autopilot's host, for the collection's name.
    property var autopilotHost: null
    property string conversationId
    property string collectionUid
    //! The records to decide: the conversation's drafts and changed records of the
    //! collection, once read (`draftsRead`).
    property var draftUids: []
    property bool draftsRead: false
    //! Reopened on the way back from a single draft.
    property bool backToList: false
    //! The view covers the chat: its leading control is a back arrow instead of a cross.
    property bool overChat: false
    property var closeAction: null
    //! `(collectionUid, recordUid, queueUids)`.
    property var showDraftAction: null
    //! `(collectionUid)`.
    property var openCollectionPageAction: null

    property bool decidedAll: false
    property bool closing: false
    readonly property int count: draftUids ? draftUids.length : 0

    function t(key) { return root.texts ? root.texts.t(key) : key }
    function close() { if (typeof root.closeAction === "function") root.closeAction() }
    function closeIfDrained() {
        if (!root.decidedAll || root.closing || !scope.state || scope.state.rowCount > 0)
            return
        root.closing = true
        Qt.callLater(root.close)
    }

    objectName: "varnelDraftsView"

    CollectionScope {
        id: scope
        host: root.collectionHost
        collectionId: root.collectionUid
        ownPendingOnly: true
        // Nothing is listed before the conversation's drafts are read.
        recordUids: root.draftsRead ? root.draftUids : []
    }
    Connections {
        target: scope.state
        function onRowsChanged() { root.closeIfDrained() }
    }
    AutopilotDraftsActions {
        id: actions
        host: root.collectionHost
        collection: root.collectionUid
        scope: scope.state
        limited: true
        onDecided: function (done) {
            if (!done)
                return
            root.decidedAll = true
            root.closeIfDrained()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spaceS

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spaceS
            Layout.rightMargin: Theme.spaceM
            Layout.topMargin: Theme.spaceS
            spacing: Theme.spaceS
            AppIconButton {
                objectName: "varnelDraftsLeading"
                icon: root.overChat ? "arrow_back" : "close"
                size: 18
                tooltip: root.t(root.overChat ? "common.back" : "common.close")
                pressHandler: function () { root.close() }
            }
            AppText {
                Layout.fillWidth: true
                text: root.t("varnel.review.from_chat_title")
                textStyle: Theme.typography.titleMediumEmphasized
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }

        // The collection's header: its name leads to its page; the counts; decide all.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spaceM
            Layout.rightMargin: Theme.spaceM
            spacing: Theme.spaceS
            AppIcon {
                name: "table_chart"
                size: 18
                color: Theme.colors.onSurfaceVariant
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                RowLayout {
                    spacing: Theme.spaceXS
                    AppText {
                        objectName: "varnelDraftsCollection"
                        Layout.maximumWidth: root.width - 160
                        text: root.autopilotHost ? root.autopilotHost.collectionName(root.collectionUid) : root.collectionUid
                        textStyle: Theme.typography.bodyMediumEmphasized
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    AppIcon {
                        name: "open_in_new"
                        size: 14
                        color: Theme.colors.onSurfaceVariant
                    }
                    TapHandler {
                        objectName: "varnelDraftsOpenCollection"
                        onTapped: if (typeof root.openCollectionPageAction === "function")
                                      root.openCollectionPageAction(root.collectionUid)
                    }
                }
                AppText {
                    objectName: "varnelDraftsViewCount"
                    visible: root.count > 0
                    text: root.texts ? root.texts.plural("settings.ai_autopilot.records_in_draft", root.count) : ""
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                }
            }
            AppIconButton {
                objectName: "varnelDraftsApproveAll"
                visible: root.count > 0
                icon: "check"
                size: 18
                color: Theme.colors.success
                tooltip: root.t("settings.ai_autopilot.approve_all")
                pressHandler: function () { actions.approveAll() }
            }
            AppIconButton {
                id: rejectAll
                objectName: "varnelDraftsRejectAll"
                visible: root.count > 0
                icon: "close"
                size: 18
                color: Theme.colors.error
                tooltip: root.t("settings.ai_autopilot.reject_all")
                pressHandler: function () {
                    actions.rejectAll(rejectAll.mapToItem(null, 0, 0, rejectAll.width, rejectAll.height))
                }
            }
        }

        AppText {
            objectName: "varnelDraftsNothing"
            Layout.fillWidth: true
            Layout.margins: Theme.spaceM
            visible: root.draftsRead && root.count === 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.t("varnel.review.nothing_from_chat")
            color: Theme.colors.onSurfaceVariant
        }

        RecordsTableView {
            objectName: "varnelDraftsTable"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: Theme.spaceM
            Layout.rightMargin: Theme.spaceM
            visible: root.count > 0
            host: root.collectionHost
            scope: scope.state
            showPagination: true
            backgroundColor: Theme.colors.surfaceContainerLowest
            onOpenRecord: function (uid) {
                if (typeof root.showDraftAction === "function")
                    root.showDraftAction(root.collectionUid, uid, root.draftUids)
            }
        }

        AiMistakesNotice {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spaceM
            Layout.rightMargin: Theme.spaceM
            Layout.bottomMargin: Theme.spaceS
            visible: root.count > 0
            host: root.texts
        }
    }
}
