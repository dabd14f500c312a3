import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Assistant
import Pellum.Features.Chat

// Every match of an assistant's record search, page by page: the header with the search's
// count and "Open", a divider, and the rows as the results card shows them, each with its
// send control. The end row asks for the next page while it is in view, so a pane the rows
// do not fill keeps loading until it is full or paging ends; after a failed or empty page it
// says the rest could not be loaded.
Item {
    id: root

    //! The page's RecordSearchMatchesState.
    property var matches: null
    //! The assistant host, for the texts and the send control.
    property var host: null
    //! The page covers the chat: a back arrow instead of the cross.
    property bool overChat: false
    signal closeRequested()
    signal openRecord(string recordUid)
    signal openCollection()

    objectName: "recordSearchMatchesPage"
    readonly property var rows: matches ? matches.rows : []

    RecordMatchesHeader {
        id: header
        x: 2
        y: 6
        width: parent.width - 4
        collectionName: root.matches ? root.matches.collectionName : ""
        count: root.matches ? root.matches.count : 0
        overChat: root.overChat
        texts: root.host
        onLeadingPressed: root.closeRequested()
        onOpenPressed: root.openCollection()
    }
    Rectangle {
        id: divider
        y: header.y + header.height + 6
        width: parent.width
        height: 1
        color: Theme.colors.outlineVariant
    }
    AppListView {
        id: list
        objectName: "recordMatchesList"
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: root.rows
        delegate: Column {
            id: rowItem
            required property var modelData
            required property int index
            width: list.width
            Rectangle {
                visible: rowItem.index > 0
                width: parent.width
                height: 1
                color: Theme.colors.outlineVariant
                opacity: 0.5
            }
            RecordSearchRow {
                width: parent.width
                row: rowItem.modelData
                card: root.matches
                send: root.host ? root.host.recordSend : null
                picker: sharePicker
                t: function (key) { return root.host ? root.host.t(key) : key }
                onTapped: root.openRecord(rowItem.modelData.uid)
            }
        }
        footer: Item {
            width: list.width
            readonly property bool more: !!root.matches && root.matches.moreToCome
            readonly property bool stopped: !!root.matches && root.matches.stopped
            height: more || stopped ? endContent.height + 32 : 0
            Item {
                id: endContent
                anchors.centerIn: parent
                width: parent.width - 32
                height: parent.more ? 16 : failedText.implicitHeight
                AppCircularProgress {
                    objectName: "recordMatchesLoading"
                    anchors.centerIn: parent
                    visible: parent.parent.more
                    size: 16
                }
                AppText {
                    id: failedText
                    objectName: "recordMatchesFailed"
                    width: parent.width
                    visible: parent.parent.stopped
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.host ? root.host.t("varnel.search.load_failed") : ""
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                }
            }
        }
        // The end row in view asks for the next page, after the frame that shows it.
        onContentYChanged: Qt.callLater(root.loadWhileEndShows)
        onHeightChanged: Qt.callLater(root.loadWhileEndShows)
        onContentHeightChanged: Qt.callLater(root.loadWhileEndShows)
    }
    // The share picker the rows' send controls open, at the control pressed.
    ShareToChat {
        id: sharePicker
        objectName: "recordSharePicker"
        width: 0
        height: 0
    }
    Connections {
        target: root.matches
        function onChanged() { Qt.callLater(root.loadWhileEndShows) }
    }

    function loadWhileEndShows() {
        if (!root.matches || !root.matches.moreToCome || root.matches.loading || !list.footerItem)
            return
        const endTop = list.footerItem.y - list.contentY
        if (endTop <= list.height)
            root.matches.loadMore()
    }
}
