import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The searchable, paged list of chats over a room picker model (ForwardRoomPicker): the
// search field, the recent-chats heading, the rows the caller draws, a spinner row while
// chats are left to fetch, and the spinner or no-results text without rows. Items given
// as children lie over the list.
ColumnLayout {
    id: view

    required property var picker
    //! The list's height; not above 0: all the height left.
    property real listHeight: 320
    property bool focusSearch: true
    property Component rowDelegate: null
    //! Free space at the end of the list (under the last row).
    property real endSpace: 8
    //! The prefix of the parts' object names ("<prefix>Search", "<prefix>Rooms", ...).
    property string namePrefix: "picker"
    default property alias overlays: listArea.data

    spacing: 4
    implicitHeight: 8 + search.implicitHeight + (heading.visible ? heading.implicitHeight : 0)
                    + (listHeight > 0 ? listHeight : 0) + 8

    Rectangle {
        id: search
        Layout.fillWidth: true
        Layout.margins: 8
        implicitHeight: 40
        radius: 14
        color: Theme.colors.surfaceContainerHighest
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 4
            spacing: 6
            AppIcon { name: "search"; size: 16; color: Theme.colors.onSurfaceVariant }
            TextField {
                id: searchField
                objectName: view.namePrefix + "Search"
                Layout.fillWidth: true
                background: null
                placeholderText: ChatTexts.t("chat.search_hint")
                focus: view.focusSearch
                onTextChanged: view.picker.searchText = text
            }
            AppIconButton {
                label: ChatTexts.t("a11y.clear_search")
                visible: searchField.text !== ""
                icon: "close"
                buttonSize: 28
                pressHandler: function () { searchField.text = "" }
            }
        }
    }
    AppText {
        id: heading
        Layout.leftMargin: 16
        visible: view.picker.showsRecentHeading
        text: ChatTexts.t("chat.recent_chats")
        color: Theme.colors.onSurfaceVariant
        textStyle: Theme.typography.labelSmall
    }
    Item {
        id: listArea
        Layout.fillWidth: true
        Layout.fillHeight: view.listHeight <= 0
        Layout.preferredHeight: view.listHeight > 0 ? view.listHeight : -1

        AppListView {
            id: list
            objectName: view.namePrefix + "Rooms"
            anchors.fill: parent
            clip: true
            // The rows come with their delegate: a list without it measures nothing and
            // would ask for every page.
            model: view.rowDelegate ? view.picker : null
            visible: count > 0
            delegate: view.rowDelegate
            function reportScroll() {
                if (count > 0 && height > 0)
                    view.picker.scrolled(contentY - originY, Math.max(0, contentHeight - height))
            }
            onContentYChanged: reportScroll()
            onContentHeightChanged: reportScroll()
            onHeightChanged: reportScroll()
            footer: Item {
                width: ListView.view ? ListView.view.width : 0
                height: (view.picker.hasMore || view.picker.loadFailed ? 40 : 0) + view.endSpace
                Spinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                    width: 16
                    height: 16
                    visible: view.picker.hasMore && !view.picker.loadFailed
                }
                AppButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: view.picker.loadFailed
                    type: AppButton.Text
                    text: ChatTexts.t("common.retry")
                    pressHandler: function () { view.picker.retry() }
                }
            }
        }
        Spinner {
            anchors.centerIn: parent
            width: 20
            height: 20
            visible: list.count === 0 && view.picker.initialLoading
        }
        AppText {
            objectName: view.namePrefix + "NoResults"
            anchors.centerIn: parent
            visible: list.count === 0 && !view.picker.initialLoading
            text: view.picker.loadFailed ? "" : ChatTexts.t("chat.no_search_results")
            textStyle: Theme.typography.bodyMedium
        }
    }
}
