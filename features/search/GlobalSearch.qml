import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Search

// The global search: a back button (page form), the field, a close button (dialog form),
// the scope chips and the results, with their start, loading, empty and section states.
// Scrolling to 300 px before the end asks for the next page.
Item {
    id: root
    objectName: "globalSearch"

    property string initialScope: "all"
    property bool showBack: false
    property bool showClose: false
    property bool showScopes: true
    readonly property alias state: search

    //! The back or close button was pressed, or a result was opened.
    signal closeRequested()

    // Read again once the state has its ports (and with them the texts).
    function t(key) { return search.ready ? search.t(key) : key }
    function kindIcon(kind) {
        switch (kind) {
        case "commonGroup": return "groups"
        case "message": return "forum"
        case "collection": return "folder"
        case "record": return "description"
        default: return "chat_bubble_outline"
        }
    }
    function kindLabel(kind) {
        switch (kind) {
        case "commonGroup": return root.t("search.common_groups")
        case "message": return root.t("search.messages")
        case "collection": return root.t("search.collections")
        case "record": return root.t("search.records")
        default: return root.t("search.chats")
        }
    }
    function open(row) {
        root.closeRequested()
        search.openResult(row)
    }

    GlobalSearchState {
        id: search
        initialScope: root.initialScope
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            AppIconButton {
                objectName: "globalSearchBack"
                visible: root.showBack
                icon: "arrow_back"
                tooltip: root.t("common.back")
                pressHandler: function () { root.closeRequested() }
            }
            AppInputField {
                id: field
                objectName: "globalSearchField"
                Layout.fillWidth: true
                autofocus: true
                hintText: root.showScopes ? root.t("search.hint") : root.t("search.hint_chat")
                prefixIcon: Component { AppIcon { name: "search"; size: 18; color: Theme.colors.onSurfaceVariant } }
                suffixIcon: Component {
                    AppIconButton {
                        objectName: "globalSearchClear"
                        visible: search.query.length > 0
                        icon: "close"
                        tooltip: root.t("common.close")
                        pressHandler: function () { search.clear(); field.text = "" }
                    }
                }
                onTextChanged: search.setQuery(text)
            }
            AppIconButton {
                objectName: "globalSearchClose"
                visible: root.showClose
                icon: "close"
                tooltip: root.t("common.close")
                pressHandler: function () { root.closeRequested() }
            }
        }

        Flickable {
            visible: root.showScopes
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            implicitHeight: chips.implicitHeight
            contentWidth: chips.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: chips
                spacing: 8
                Repeater {
                    model: [{ scope: "all", icon: "apps", key: "search.all" },
                            { scope: "chat", icon: "forum", key: "search.chat" },
                            { scope: "collections", icon: "folder", key: "search.collections" }]
                    AppChip {
                        required property var modelData
                        objectName: "globalSearchScope_" + modelData.scope
                        type: "filter"
                        label: root.t(modelData.key)
                        selected: search.scope === modelData.scope
                        avatar: Component {
                            AppIcon {
                                name: modelData.icon
                                size: 16
                                color: search.scope === modelData.scope ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                            }
                        }
                        selectHandler: function () { search.scope = modelData.scope }
                    }
                }
            }
        }

        Item { Layout.preferredHeight: 8 }
        AppDivider { Layout.fillWidth: true }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppText {
                objectName: "globalSearchMessage"
                anchors.centerIn: parent
                visible: search.phase === "start" || search.phase === "empty"
                text: search.phase === "start" ? root.t("search.start_typing") : root.t("search.no_results")
                color: Theme.colors.onSurfaceVariant
            }
            Spinner {
                objectName: "globalSearchLoading"
                anchors.centerIn: parent
                width: 24
                height: 24
                visible: search.phase === "loading"
            }
            AppListView {
                id: list
                objectName: "globalSearchResults"
                anchors.fill: parent
                visible: search.phase === "results"
                clip: true
                model: search.results
                boundsBehavior: Flickable.StopAtBounds
                onContentYChanged: {
                    if (contentHeight > 0 && contentY + height >= contentHeight - 300)
                        search.loadMore()
                }
                delegate: Column {
                    id: entry
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    RowLayout {
                        objectName: "globalSearchHeader_" + entry.modelData.kind
                        visible: entry.modelData.header
                        x: 16
                        height: visible ? 32 : 0
                        spacing: 8
                        AppIcon { name: root.kindIcon(entry.modelData.kind); size: 16; color: Theme.colors.onSurfaceVariant }
                        AppText {
                            text: root.kindLabel(entry.modelData.kind)
                            textStyle: Theme.typography.labelMedium
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                    GlobalSearchResultTile {
                        width: parent.width
                        result: entry.modelData
                        showKindIcon: search.scope === "all"
                        kindIcon: root.kindIcon(entry.modelData.kind)
                        texts: search
                        onTapped: root.open(entry.index)
                    }
                }
                footer: Item {
                    width: ListView.view ? ListView.view.width : 0
                    height: search.loadingMore ? 40 : 0
                    Spinner {
                        objectName: "globalSearchLoadingMore"
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        visible: search.loadingMore
                    }
                }
            }
        }
    }
}
