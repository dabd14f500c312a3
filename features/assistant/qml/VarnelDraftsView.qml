import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant
import Pellum.Features.Autopilot
import Pellum.Features.Collection

// What one assistant conversation produced, for review, grouped by collection: per group a
// header pinned while it scrolls (name, counts, approve and reject all), the table of records
// to decide (25 at first, then all) with a menu at each row's end, and the table of records
// already added. The running fill of the conversation stands on top; under the list the AI
// notice and, with two or more groups to decide, the bar that decides them all. It follows
// every later change of what the conversation made and closes once nothing is left.
Item {
    id: root

    //! The assistant host: the texts, the groups' state and the fill panel.
    property var host: null
    property var collectionHost: null
    property string conversationId
    //! The collection asked for: its group is scrolled into view once.
    property string collectionUid
    //! Reopened on the way back from a single draft.
    property bool backToList: false
    //! The view covers the chat: its leading control is a back arrow instead of a cross.
    property bool overChat: false
    property var closeAction: null
    //! `(collectionUid, recordUid, queueUids)`.
    property var showDraftAction: null
    //! `(collectionUid, recordUids)`.
    property var openAddedAction: null
    //! `(collectionUid)`.
    property var openCollectionPageAction: null

    readonly property var drafts: host ? host.makeDraftsView(root) : null
    readonly property int pageSize: 25

    function t(key) { return root.host ? root.host.t(key) : key }
    function close() { if (typeof root.closeAction === "function") root.closeAction() }
    function anchorOf(item) { return item.mapToItem(null, 0, 0, item.width, item.height) }
    //! The focus group's header at 0.3 of the list's height from its top, as far as the list
    //! reaches.
    function scrollToFocus() {
        if (!root.drafts || root.drafts.focusRow < 0)
            return
        list.positionViewAtIndex(root.drafts.focusRow, ListView.Beginning)
        const item = list.itemAtIndex(root.drafts.focusRow)
        if (!item)
            return
        // The group's header stands inline above its first table.
        const top = item.y - root.groupHeaderHeight
        const most = Math.max(list.originY, list.originY + list.contentHeight - list.height)
        list.contentY = Math.min(most, Math.max(list.originY, top - list.height * 0.3))
    }
    readonly property real groupHeaderHeight: 56

    objectName: "varnelDraftsView"

    //! The inputs handed to the groups' state, the conversation last: it starts the read,
    //! which then reads for the focus and the way the view opened given with it.
    function applyInputs() {
        if (!root.drafts)
            return
        root.drafts.focusCollection = root.collectionUid
        root.drafts.openedAsList = root.backToList
        root.drafts.conversationId = root.conversationId
    }
    Component.onCompleted: applyInputs()
    onConversationIdChanged: applyInputs()
    onCollectionUidChanged: applyInputs()
    onBackToListChanged: applyInputs()
    Connections {
        target: root.drafts
        function onCloseRequested() { Qt.callLater(root.close) }
        function onScrollToFocus() { Qt.callLater(root.scrollToFocus) }
    }
    VarnelDraftsActions {
        id: actions
        host: root.collectionHost
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spaceS
            Layout.rightMargin: Theme.spaceM
            Layout.topMargin: Theme.spaceS
            Layout.bottomMargin: Theme.spaceS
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

        AppListView {
            id: list
            objectName: "varnelDraftsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.drafts
            spacing: Theme.spaceS
            reuseItems: false

            header: Column {
                width: list.width
                bottomPadding: Theme.spaceS
                VarnelFillPanel {
                    x: Theme.spaceM
                    width: parent.width - 2 * Theme.spaceM
                    host: root.host
                    conversationId: root.conversationId
                }
                AppText {
                    objectName: "varnelDraftsNothing"
                    x: Theme.spaceM
                    width: parent.width - 2 * Theme.spaceM
                    topPadding: Theme.spaceM
                    visible: !!root.drafts && root.drafts.read && root.drafts.groupCount === 0
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.t(root.drafts && root.drafts.looking ? "varnel.review.looking" : "varnel.review.nothing_from_chat")
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                }
            }

            section.property: "collection"
            section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
            section.delegate: Rectangle {
                id: groupHeader
                required property string section
                readonly property var group: root.drafts ? (root.drafts.revision, root.drafts.group(section)) : ({})

                objectName: "varnelDraftsGroupHeader"
                width: list.width
                height: root.groupHeaderHeight
                // Opaque, so the rows scrolling under the pinned header do not show through.
                color: Theme.colors.surfaceContainerLow

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spaceM
                    anchors.rightMargin: Theme.spaceM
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
                            Layout.fillWidth: true
                            spacing: Theme.spaceXS
                            AppText {
                                objectName: "varnelDraftsCollection"
                                Layout.maximumWidth: groupHeader.width - 160
                                text: groupHeader.group.name || ""
                                textStyle: Theme.typography.bodyMediumEmphasized
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                            AppIcon {
                                name: "open_in_new"
                                size: 14
                                color: Theme.colors.onSurfaceVariant
                            }
                            Item { Layout.fillWidth: true }
                            TapHandler {
                                objectName: "varnelDraftsOpenCollection"
                                onTapped: if (typeof root.openCollectionPageAction === "function")
                                              root.openCollectionPageAction(groupHeader.section)
                            }
                        }
                        AppText {
                            objectName: "varnelDraftsGroupCounts"
                            text: groupHeader.group.counts || ""
                            textStyle: Theme.typography.bodySmall
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                    AppIconButton {
                        objectName: "varnelDraftsApproveAll"
                        visible: !!groupHeader.group.hasRows
                        icon: "check"
                        size: 18
                        color: Theme.colors.success
                        tooltip: root.t("settings.ai_autopilot.approve_all")
                        pressHandler: function () {
                            actions.acceptAll(groupHeader.section, "accept_all", groupHeader.group.records, groupHeader.group.changes)
                        }
                    }
                    AppIconButton {
                        id: rejectAll
                        objectName: "varnelDraftsRejectAll"
                        visible: !!groupHeader.group.hasRows
                        icon: "close"
                        size: 18
                        color: Theme.colors.error
                        tooltip: root.t("settings.ai_autopilot.reject_all")
                        pressHandler: function () {
                            actions.decline(groupHeader.section, "decline_all", groupHeader.group.records,
                                            groupHeader.group.changes, root.anchorOf(rejectAll))
                        }
                    }
                }
            }

            delegate: Column {
                id: tableRow
                required property string collection
                required property string kind
                required property var uids
                required property var rows
                required property bool hasRows
                required property bool showAll
                readonly property bool decide: kind === "rows"
                readonly property var scopeState: scope.state
                readonly property int loadedRows: scopeState ? scopeState.rowCount : 0
                // Sized before the rows arrive, so the list does not jump.
                readonly property int shownRows: loadedRows > 0 ? loadedRows
                                                                : Math.min(uids.length, showAll ? uids.length : root.pageSize)
                readonly property int hiddenRows: scopeState && loadedRows > 0 ? Math.max(0, scopeState.totalCount - loadedRows) : 0

                function fitPage() {
                    if (tableRow.scopeState && tableRow.showAll && tableRow.scopeState.totalCount > 0)
                        tableRow.scopeState.choosePageSize(tableRow.scopeState.totalCount)
                }

                objectName: decide ? "varnelDraftsTable_" + collection : "varnelDraftsAdded_" + collection
                width: list.width
                leftPadding: Theme.spaceM
                rightPadding: Theme.spaceM
                spacing: Theme.spaceXS
                onShowAllChanged: fitPage()

                CollectionScope {
                    id: scope
                    host: root.collectionHost
                    collectionId: tableRow.collection
                    ownPendingOnly: tableRow.decide
                    attachToAssistant: false
                    recordUids: tableRow.uids
                }
                Connections {
                    target: tableRow.scopeState
                    function onTotalCountChanged() { tableRow.fitPage() }
                }

                AppText {
                    visible: !tableRow.decide && tableRow.hasRows
                    text: root.t("varnel.review.added_heading")
                    textStyle: Theme.typography.labelMedium
                    color: Theme.colors.onSurfaceVariant
                }
                Item {
                    width: tableRow.width - tableRow.leftPadding - tableRow.rightPadding
                    height: 44 * tableRow.shownRows + 44 + table.horizontalBarRoom
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: Theme.colors.surfaceContainerLowest
                    }
                    RecordsTableView {
                        id: table
                        objectName: "varnelDraftsRecords"
                        anchors.fill: parent
                        anchors.margins: 1
                        host: root.collectionHost
                        scope: tableRow.scopeState
                        noVerticalScroll: true
                        endInset: tableRow.decide ? 44 : 0
                        backgroundColor: Theme.colors.surfaceContainerLowest
                        onOpenRecord: function (uid) {
                            if (tableRow.decide) {
                                if (typeof root.showDraftAction === "function")
                                    root.showDraftAction(tableRow.collection, uid, tableRow.rows)
                            } else if (typeof root.openAddedAction === "function") {
                                root.openAddedAction(tableRow.collection, tableRow.uids)
                            }
                        }
                    }
                    // Each row's menu at its end, over the table.
                    Repeater {
                        model: tableRow.decide ? table.tableState.model : null
                        delegate: Item {
                            id: rowEnd
                            // Skeleton rows before the first page have no record.
                            readonly property string uid: model.uid !== undefined && model.uid !== null ? model.uid : ""
                            visible: uid.length > 0
                            x: parent.width - width - Theme.spaceXS
                            y: 44 + 44 * index
                            width: 36
                            height: 44
                            AppIconButton {
                                id: rowButton
                                objectName: "varnelDraftsRowMenu"
                                anchors.centerIn: parent
                                icon: "more_vert"
                                size: 16
                                buttonSize: 28
                                label: root.t("a11y.more_actions")
                                backgroundColor: Theme.colors.surfaceContainerHigh
                                pressHandler: function () { rowMenu.toggle() }
                                AppPopupMenu {
                                    id: rowMenu
                                    anchors.fill: parent
                                    minWidth: 160
                                    // The button around it opens the menu: one Tab stop, one node to read.
                                    activeFocusOnTab: false
                                    Accessible.ignored: true
                                    entries: [
                                        AppPopupMenuItem {
                                            text: root.t("common.open")
                                            leadingIcon: "open_in_new"
                                            pressHandler: function () {
                                                rowMenu.close()
                                                if (typeof root.showDraftAction === "function")
                                                    root.showDraftAction(tableRow.collection, rowEnd.uid, tableRow.rows)
                                            }
                                        },
                                        AppPopupMenuItem {
                                            text: root.t("collections.review.accept")
                                            leadingIcon: "check"
                                            pressHandler: function () {
                                                rowMenu.close()
                                                const items = root.drafts.rowItems(tableRow.collection, rowEnd.uid)
                                                actions.acceptAll(tableRow.collection, "single", items.records, items.changes)
                                            }
                                        },
                                        AppPopupMenuItem {
                                            text: root.t("collections.review.decline")
                                            leadingIcon: "close"
                                            textColor: Theme.colors.error
                                            pressHandler: function () {
                                                rowMenu.close()
                                                const items = root.drafts.rowItems(tableRow.collection, rowEnd.uid)
                                                actions.decline(tableRow.collection, "single", items.records, items.changes,
                                                                root.anchorOf(rowButton))
                                            }
                                        }
                                    ]
                                }
                            }
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.colors.outlineVariant
                    }
                }
                AppButton {
                    objectName: "varnelDraftsShowMore"
                    visible: tableRow.hiddenRows > 0
                    type: AppButton.Text
                    text: root.t("varnel.review.show_more").replace("{}", tableRow.hiddenRows)
                    pressHandler: function () { root.drafts.showAll(tableRow.collection, tableRow.kind) }
                }
            }
        }

        AiMistakesNotice {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spaceM
            Layout.rightMargin: Theme.spaceM
            Layout.topMargin: Theme.spaceS
            Layout.bottomMargin: Theme.spaceS
            visible: !!root.drafts && root.drafts.groupsToDecide > 0
            host: root.host
        }

        // Decide all: every group's records and changes at once.
        Rectangle {
            objectName: "varnelDraftsDecideAll"
            Layout.fillWidth: true
            implicitHeight: visible ? decideRow.implicitHeight + 2 * Theme.spaceS : 0
            visible: !!root.drafts && root.drafts.groupsToDecide >= 2
            color: Theme.colors.surfaceContainerLow
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.colors.outlineVariant
            }
            RowLayout {
                id: decideRow
                anchors.fill: parent
                anchors.leftMargin: Theme.spaceM
                anchors.rightMargin: Theme.spaceM
                spacing: Theme.spaceS
                AppText {
                    objectName: "varnelDraftsDecideAllCount"
                    Layout.fillWidth: true
                    text: root.drafts ? root.drafts.rowsToDecideText : ""
                    textStyle: Theme.typography.bodyMediumEmphasized
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                AppButton {
                    id: declineAll
                    objectName: "varnelDraftsDeclineAll"
                    type: AppButton.Outlined
                    spacing: AppButton.Compact
                    text: root.t("collections.review.decline_all")
                    pressHandler: function () {
                        const all = root.drafts.decideAll()
                        actions.decline(all.collection, "decline_all", all.records, all.changes, root.anchorOf(declineAll))
                    }
                }
                AppButton {
                    objectName: "varnelDraftsAcceptAll"
                    spacing: AppButton.Compact
                    text: root.t("collections.review.accept_all")
                    pressHandler: function () {
                        const all = root.drafts.decideAll()
                        actions.acceptAll(all.collection, "accept_all", all.records, all.changes)
                    }
                }
            }
        }
    }
}
