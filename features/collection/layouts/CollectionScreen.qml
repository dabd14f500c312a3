import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection
import Pellum.Features.Autopilot

// One open collection: its header, the fill offer, the records as a table (or the
// no-fields view) and, on a wide window, the side panel over the end of the main area
// with a record (beside or instead of its chats) or the settings. On the narrow shell
// the record is `recordPage` and the settings `settingsSheet`, which the shell's page
// portals push while `screenState.recordPageShown` / `settingsSheetShown` hold.
//
// The panels' content is given as components; each is made with whichever of these
// properties its root declares: `scope` (the open collection's state), `screenState`,
// `host`, `recordId`, `isNew`, `shownAsPage`, `embedded`, `panelWidth`, `minimumWidth`,
// `availableWidth`, `resizable` (close, expand and chats actions are the screen state's
// closePanel, toggleExpand and toggleRecordChats; fullWidth says whether it is expanded).
Item {
    id: root
    objectName: "collectionScreen"

    property var host: null
    //! The autopilot's host, for the settings' autopilot icons; none draws a plain icon.
    property var autopilotHost: null
    property string collectionId: ""
    property string recordId: ""
    property bool unreviewed: false
    property bool openSettings: false
    //! Whether the assistant is shown beside the screen; its ask button hides meanwhile.
    property bool assistantShown: false
    //! Given by an embedding host; the screen is then embedded and leaves the location alone.
    property var closeAction: null
    //! Given by an embedding host that can show the collection as a page of its own.
    property var openPageAction: null
    //! The only records listed and counted (a list of uids); undefined for all of them.
    property var recordUids: undefined
    property bool mobileShell: Responsive.isMobile

    //! The record view of the open record.
    property Component recordPanel: defaultRecordPanel
    //! The chats the open record came from, beside or instead of the record view.
    property Component recordChatsPanel: defaultChatsPanel
    //! The settings navigator at `screenState.settingsStep`.
    property Component settingsPanel: defaultSettingsPanel
    //! The header over the main area.
    property Component header: defaultHeader

    readonly property alias screenState: screen
    readonly property alias bars: barsState
    readonly property var scopeState: scope.state
    //! The open collection as the record view takes it.
    readonly property CollectionScope openScope: scope
    readonly property Component recordPage: recordPageComponent
    readonly property Component settingsSheet: settingsSheetComponent
    readonly property real topPadding: mobileShell ? 12 : 8
    readonly property real paginationBottomPadding: 12

    property real coveredWidth: screen.coveredWidth
    Behavior on coveredWidth {
        enabled: !screen.dragging
        NumberAnimation { duration: screen.toggleDuration; easing.type: Easing.OutCubic }
    }

    function t(key) { return root.host ? root.host.t(key) : key }

    //! Hands \a item the inputs it declares.
    function handInputs(item, shownAsPage) {
        if (!item)
            return
        const inputs = {
            scope: function () { return scope.state },
            screenState: function () { return screen },
            host: function () { return root.host },
            recordId: function () { return screen.recordUid },
            isNew: function () { return screen.recordIsNew },
            shownAsPage: function () { return shownAsPage },
            embedded: function () { return screen.embedded },
            panelWidth: function () { return screen.panelWidth },
            minimumWidth: function () { return screen.minimumWidth },
            availableWidth: function () { return screen.availableWidth },
            resizable: function () { return screen.resizable && !shownAsPage }
        }
        for (const name in inputs)
            if (item.hasOwnProperty(name))
                item[name] = Qt.binding(inputs[name])
    }

    readonly property string routeKey: [collectionId, recordId, unreviewed, openSettings].join("\n")
    onRouteKeyChanged: if (completed) screen.setRoute(collectionId, recordId, unreviewed, openSettings)
    property bool completed: false
    Component.onCompleted: {
        completed = true
        screen.setRoute(collectionId, recordId, unreviewed, openSettings)
    }
    Component.onDestruction: {
        barsState.end()
        screen.end()
    }

    CollectionScreenState {
        id: screen
        host: root.host
        scope: scope.state
        embedded: root.closeAction !== null && root.closeAction !== undefined
        mobileShell: root.mobileShell
        availableWidth: root.width
    }

    CollectionScreenBars {
        id: barsState
        host: root.host
        scope: root.scopeState
        screen: root.screenState
    }

    CollectionScope {
        id: scope
        host: root.host
        collectionId: screen.collectionId
        unreviewedOnly: screen.unreviewed
        attachToAssistant: !screen.embedded
        recordUids: root.recordUids
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.pageBackground
    }

    // Until the collection is known here: the skeleton, or the network error after a
    // failed start.
    CollectionScreenSkeleton {
        anchors.fill: parent
        visible: !screen.collectionKnown && !screen.loadFailed
        mobileShell: root.mobileShell
    }
    AppErrorUI {
        objectName: "collectionScreenError"
        anchors.centerIn: parent
        visible: screen.loadFailed
        title: root.t("errors.network.title")
        subtitle: root.t("errors.network.subtitle")
        retryHandler: function () { screen.retry() }
    }

    Item {
        id: main
        objectName: "collectionMain"
        anchors.fill: parent
        anchors.topMargin: root.topPadding
        visible: screen.collectionKnown

        // A tap on the main area that no control takes closes the panel.
        MouseArea {
            anchors.fill: parent
            onClicked: {
                main.forceActiveFocus()
                if (screen.panel !== CollectionScreenState.None)
                    screen.closePanel(true)
            }
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            Loader {
                Layout.fillWidth: true
                sourceComponent: root.header
            }
            // The action bar, or the selection bar while records are selected; on a
            // compact bar the layout switch stands on a line of its own below it.
            ColumnLayout {
                id: barColumn
                objectName: "collectionBars"
                Layout.fillWidth: true
                Layout.leftMargin: root.mobileShell ? 8 : 16
                Layout.rightMargin: 16
                Layout.topMargin: root.mobileShell ? 0 : 4
                Layout.bottomMargin: root.mobileShell ? 0 : 4
                spacing: 4

                Loader {
                    Layout.fillWidth: true
                    sourceComponent: barsState.selectedCount > 0 ? selectionBar
                                   : barsState.compact ? compactActionBar : wideActionBar
                }
                Loader {
                    Layout.alignment: Qt.AlignLeft
                    active: barsState.compact && barsState.selectedCount === 0
                    visible: active
                    sourceComponent: layoutSwitch
                }
                // The active filter bar: the open collection's filters as chips, shown
                // while `barsState.showFilterBar`, keeping its end clear by `root.coveredWidth`.
                Item {
                    id: filterBarSlot
                    objectName: "filterBarSlot"
                    Layout.fillWidth: true
                    Layout.rightMargin: root.coveredWidth
                    visible: barsState.showFilterBar
                    implicitHeight: childrenRect.height

                    ActiveFilterBar {
                        width: parent.width
                        host: root.host
                        scope: root.scopeState
                    }
                }
            }
            FillOfferBanner {
                Layout.fillWidth: true
                host: root.host
                collectionUid: screen.collectionKnown ? screen.collectionId : ""
                marginH: 16
                marginBottom: 8
            }
            AppDivider {
                Layout.fillWidth: true
            }
            Item {
                id: records
                objectName: "collectionRecordsArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                readonly property bool noFields: !!scope.state && scope.state.hasCollection && scope.state.fieldCount === 0

                // Made only while it shows, so the table's own empty view is the one found.
                Loader {
                    anchors.fill: parent
                    anchors.bottomMargin: root.paginationBottomPadding
                    active: records.noFields
                    sourceComponent: CollectionEmptyView {
                        objectName: "noFieldsView"
                        icon: "view_column"
                        title: root.t("collections.empty_no_fields_title")
                        description: root.t("collections.empty_no_fields_description")
                        actionLabel: root.t("collections.empty_no_fields_action")
                        actionIcon: "add"
                        action: function () { screen.openSettings("allFields") }
                        endInset: root.coveredWidth
                    }
                }
                readonly property bool gallery: !!scope.state && scope.state.layout === 1 /* CollectionLayout.gallery */
                RecordsTableView {
                    objectName: "recordsTableView"
                    anchors.fill: parent
                    visible: !records.noFields && !records.gallery
                    host: root.host
                    scope: scope.state
                    mobileShell: root.mobileShell
                    showCheckboxes: true
                    showAddFieldColumn: true
                    showPagination: true
                    showEmptyView: true
                    pullToRefresh: true
                    endInset: root.coveredWidth
                    bottomInset: root.paginationBottomPadding
                    onOpenRecord: function (uid) { screen.openRow(uid) }
                    onAddField: function () { screen.openSettings("allFields") }
                }
                // The gallery is made while it is the chosen layout and dropped when it is not.
                Loader {
                    anchors.fill: parent
                    active: !records.noFields && records.gallery
                    sourceComponent: GalleryView {
                        objectName: "galleryView"
                        host: root.host
                        // Its own `scope` input would shadow the screen's scope here.
                        scope: root.scopeState
                        mobileShell: root.mobileShell
                        endInset: root.coveredWidth
                        onOpenRecord: function (uid) { screen.openRow(uid) }
                    }
                }
            }
        }

        // The wide shell's side panel; the narrow shell pushes pages instead.
        CollectionSidePanel {
            id: sidePanel
            objectName: "collectionSidePanel"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            sharedWidth: screen.sharedWidth
            resizable: screen.resizable
            minWidth: screen.minimumWidth
            maxWidth: screen.maximumWidth
            duration: screen.toggleDuration
            visible: !root.mobileShell && screen.panel !== CollectionScreenState.None
            transform: Translate { id: slide }
            onDraggingChanged: dragging ? screen.beginDrag() : screen.endDrag()
            onWidthDragged: width => screen.dragTo(width)

            // Taps inside the panel never reach the main area under it.
            MouseArea {
                anchors.fill: parent
            }
            // Not on the narrow shell, whose sheet holds the one settings panel; the two
            // take their history from the screen, so either goes on from the other.
            Loader {
                anchors.fill: parent
                active: !root.mobileShell && screen.panel === CollectionScreenState.Settings
                sourceComponent: root.settingsPanel
                onLoaded: root.handInputs(item, false)
            }
            // Identified by the record: each record gets a fresh view.
            Repeater {
                // Not on the narrow shell, whose record page holds the one view of the record.
                model: !root.mobileShell && screen.panel === CollectionScreenState.Record && screen.recordUid ? [screen.recordUid] : []
                delegate: Item {
                    required property string modelData
                    width: sidePanel.width
                    height: sidePanel.height
                    Loader {
                        objectName: "recordPanelLoader"
                        visible: !screen.chatsInstead
                        width: screen.dualPane ? Math.max(420, parent.width - screen.chatsWidth - 1) : parent.width
                        height: parent.height
                        sourceComponent: root.recordPanel
                        onLoaded: root.handInputs(item, false)
                    }
                    Rectangle {
                        visible: screen.dualPane
                        x: parent.width - screen.chatsWidth - 1
                        width: 1
                        height: parent.height
                        color: Theme.colors.outlineVariant
                    }
                    Loader {
                        objectName: "recordChatsLoader"
                        active: screen.dualPane || screen.chatsInstead
                        x: screen.dualPane ? parent.width - screen.chatsWidth : 0
                        width: screen.dualPane ? screen.chatsWidth : parent.width
                        height: parent.height
                        sourceComponent: root.recordChatsPanel
                        onLoaded: root.handInputs(item, false)
                    }
                }
            }
        }
        // Opening, switching between settings and a record, and closing slide the panel
        // in from the end edge and out again.
        Connections {
            target: screen
            property int shown: CollectionScreenState.None
            function onPanelChanged() {
                const next = screen.panel
                const before = shown
                shown = next
                if (next === before || (next !== CollectionScreenState.None && before !== CollectionScreenState.None))
                    return
                slideAnimation.stop()
                slideAnimation.from = next === CollectionScreenState.None ? 0 : sidePanel.width
                slideAnimation.to = 0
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
    }

    // The collection's icon and name; at the end the assistant's ask button, or when
    // embedded the open-page and close buttons.
    Component {
        id: defaultHeader
        Item {
            implicitHeight: 44
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 12
                spacing: 8
                AppIcon {
                    name: "table_chart"
                    size: 18
                    color: Theme.colors.onSurfaceVariant
                }
                AppText {
                    objectName: "collectionTitle"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: scope.state ? scope.state.collectionName : ""
                    textStyle: Theme.typography.titleLarge
                }
                AppIconButton {
                    objectName: "collectionAskAssistant"
                    visible: !screen.embedded && !root.assistantShown
                    icon: "auto_awesome"
                    tooltip: root.t("chat.ask_ai")
                    pressHandler: function () { if (root.host) root.host.askAssistant("collection_header") }
                }
                AppIconButton {
                    objectName: "collectionOpenPage"
                    visible: screen.embedded && typeof root.openPageAction === "function"
                    icon: "open_in_new"
                    tooltip: root.t("collections.open_page")
                    pressHandler: function () { root.openPageAction() }
                }
                AppIconButton {
                    objectName: "collectionClose"
                    visible: screen.embedded
                    icon: "close"
                    tooltip: root.t("common.close")
                    pressHandler: function () { if (typeof root.closeAction === "function") root.closeAction() }
                }
            }
        }
    }

    // Table and gallery; the current layout is highlighted.
    Component {
        id: layoutSwitch
        Row {
            objectName: "layoutSwitch"
            spacing: 2
            Repeater {
                model: [
                    { layout: 0, icon: "table_chart", key: "collections.settings_menu.layout.table" },
                    { layout: 1, icon: "grid_view", key: "collections.settings_menu.layout.gallery" }
                ]
                delegate: Rectangle {
                    required property var modelData
                    readonly property bool selected: barsState.layout === modelData.layout
                    objectName: "layoutItem_" + modelData.layout
                    implicitWidth: itemRow.implicitWidth + 16
                    implicitHeight: 28
                    radius: 6
                    color: selected ? Theme.colors.surfaceContainerHighest
                         : itemHover.hovered ? Theme.colors.surfaceContainerHigh : "transparent"
                    HoverHandler { id: itemHover; cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: barsState.switchLayout(modelData.layout) }
                    Row {
                        id: itemRow
                        anchors.centerIn: parent
                        spacing: 6
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: modelData.icon
                            size: barsState.actionIconSize
                            color: selected ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.t(modelData.key)
                            textStyle: Theme.typography.labelMedium
                            color: selected ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }
    // Search, filter and settings.
    Component {
        id: actionIcons
        Row {
            spacing: 4
            CollectionSearchControl {
                anchors.verticalCenter: parent.verticalCenter
                bars: barsState
                host: root.host
            }
            AppIconButton {
                objectName: "collectionFilterButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: "filter_list"
                size: barsState.actionIconSize
                tooltip: root.t("collections.settings_menu.filter")
                filled: barsState.filterCount > 0
                pressHandler: function () { barsState.pressFilter() }
            }
            AppIconButton {
                objectName: "collectionSettingsButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: "settings"
                size: barsState.actionIconSize
                tooltip: root.t("collections.settings_menu.settings")
                pressHandler: function () { barsState.pressSettings() }
            }
        }
    }
    Component {
        id: chip
        UnreviewedChip {
            host: root.host
            count: barsState.unreviewedCount
            showingUnreviewedOnly: barsState.unreviewedOn
            compact: barsState.compact
            toggleAction: function () { barsState.toggleUnreviewed() }
            acceptAllAction: function () { barsState.acceptAll() }
            declineAllAction: function (anchor) {
                const r = anchor.mapToItem(null, 0, 0, anchor.width, anchor.height)
                barsState.declineAll(r, true)
            }
        }
    }
    Component {
        id: addButton
        AppButton {
            objectName: "collectionAddRecord"
            spacing: AppButton.Compact
            icon: "add"
            text: root.t("common.add")
            pressHandler: function () { barsState.addRecord() }
        }
    }
    Component {
        id: wideActionBar
        RowLayout {
            objectName: "wideActionBar"
            spacing: 8
            Item {
                Layout.fillWidth: true
                implicitHeight: switchLoader.implicitHeight
                Loader { id: switchLoader; sourceComponent: layoutSwitch }
            }
            Loader { active: barsState.showChip; visible: active; sourceComponent: chip }
            Loader { sourceComponent: actionIcons }
            Loader { active: barsState.canAdd; visible: active; sourceComponent: addButton }
        }
    }
    Component {
        id: compactActionBar
        RowLayout {
            objectName: "compactActionBar"
            spacing: 8
            Loader { sourceComponent: actionIcons }
            Loader { active: barsState.showChip && !barsState.searchOpen; visible: active; sourceComponent: chip }
            Item { Layout.fillWidth: true }
            Loader { active: barsState.canAdd && !barsState.searchOpen; visible: active; sourceComponent: addButton }
        }
    }
    Component {
        id: selectionBar
        RowLayout {
            objectName: "selectionBar"
            spacing: 4
            AppIconButton {
                label: root.t("a11y.clear_selection")
                objectName: "selectionClear"
                icon: "close"
                size: barsState.actionIconSize
                pressHandler: function () { barsState.clearSelection() }
            }
            AppText {
                objectName: "selectionCount"
                text: root.host ? root.host.t("collections.records_selected", String(barsState.selectedCount)) : ""
                textStyle: Theme.typography.labelMedium
            }
            Item { Layout.fillWidth: true }
            AppIconButton {
                objectName: "selectionAccept"
                visible: barsState.hasReview
                icon: "check"
                size: barsState.actionIconSize
                color: Theme.colors.success
                tooltip: root.t("collections.review.accept_selected")
                pressHandler: function () { barsState.acceptSelection() }
            }
            AppIconButton {
                objectName: "selectionDecline"
                visible: barsState.hasReview
                icon: "block"
                size: barsState.actionIconSize
                color: Theme.colors.warning
                tooltip: root.t("collections.review.decline_selected")
                pressHandler: function () { barsState.declineSelection() }
            }
            AppIconButton {
                objectName: "selectionExport"
                icon: "download"
                size: barsState.actionIconSize
                tooltip: root.t("collections.settings_menu.export.title")
                pressHandler: function () { barsState.exportSelection() }
            }
            AppIconButton {
                objectName: "selectionDelete"
                icon: "delete"
                size: barsState.actionIconSize
                color: Theme.colors.error
                tooltip: root.t("common.delete")
                pressHandler: function () { barsState.deleteSelection() }
            }
        }
    }
    // The record view of the open record, its header's close, full-width and chats
    // actions going to the screen state. Each record gets a fresh view.
    Component {
        id: defaultRecordPanel
        Item {
            id: recordHost
            objectName: "recordPanelHost"
            property string recordId: ""
            property bool isNew: false
            property bool shownAsPage: false
            // Given by the draft chats sheet laid over the record view.
            property real coveredHeight: 0
            property var openChatsAction: null
            Repeater {
                model: recordHost.recordId.length > 0 ? [recordHost.recordId] : []
                delegate: RecordView {
                    required property string modelData
                    objectName: "recordView"
                    x: Theme.spaceM
                    y: Theme.spaceM
                    width: recordHost.width - 2 * Theme.spaceM
                    height: recordHost.height - 2 * Theme.spaceM
                    scope: root.openScope
                    recordUid: modelData
                    isNew: recordHost.isNew
                    compact: recordHost.shownAsPage
                    showBack: recordHost.shownAsPage
                    fullWidth: screen.fullWidth
                    hasFullWidthToggle: !recordHost.shownAsPage
                    // Not when the screen is itself shown inside the assistant.
                    showAsk: !screen.embedded
                    assistantShown: root.assistantShown
                    hasChats: true
                    onCloseRequested: screen.closePanel(true)
                    onToggleFullWidth: screen.toggleExpand()
                    coveredHeight: recordHost.coveredHeight
                    onOpenChats: recordHost.openChatsAction ? recordHost.openChatsAction() : screen.openRecordChats()
                    onContinueRequested: uid => screen.openRow(uid)
                }
            }
        }
    }
    // The open record's chats; each record gets a fresh panel.
    Component {
        id: defaultChatsPanel
        Item {
            id: chatsHost
            objectName: "recordChatsHost"
            property string recordId: ""
            property bool shownAsPage: false
            Repeater {
                model: chatsHost.recordId.length > 0 ? [chatsHost.recordId] : []
                delegate: RecordChatsPanel {
                    required property string modelData
                    width: chatsHost.width
                    height: chatsHost.height
                    scope: root.openScope
                    recordId: modelData
                    shownAsPage: chatsHost.shownAsPage
                    screenState: screen
                }
            }
        }
    }
    Component {
        id: defaultSettingsPanel
        CollectionViewSettings {
            host: root.host
            autopilotHost: root.autopilotHost
            scope: root.scopeState
            screenState: screen
        }
    }

    // The narrow shell's record page: the chats when asked for, a record that opens with
    // its chats under their sheet, else the record view.
    Component {
        id: recordPageComponent
        Item {
            objectName: "collectionRecordPage"
            Loader {
                anchors.fill: parent
                sourceComponent: screen.chatsInstead || screen.dualPane ? root.recordChatsPanel
                               : screen.chatsSheetShown ? chatsSheetPage : root.recordPanel
                onLoaded: root.handInputs(item, true)
            }
        }
    }
    // Held in an item of its own: the sheet's chats take the open collection, not the
    // scope state the page's inputs hand over.
    Component {
        id: chatsSheetPage
        Item {
            DraftChatsSheet {
                anchors.fill: parent
                scope: root.openScope
                recordId: screen.recordUid
                contentComponent: Component {
                    Loader {
                        sourceComponent: root.recordPanel
                        onLoaded: root.handInputs(item, true)
                    }
                }
            }
        }
    }
    Component {
        id: settingsSheetComponent
        Item {
            objectName: "collectionSettingsSheet"
            Loader {
                anchors.fill: parent
                sourceComponent: root.settingsPanel
                onLoaded: root.handInputs(item, true)
            }
        }
    }
}
