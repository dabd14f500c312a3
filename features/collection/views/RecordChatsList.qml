import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat
import Pellum.Features.Collection

// The scrolling list of a record's chats: a section per room and day under its pinned
// header (a card for a link that cannot be shown), the messages in the chat's look, and
// the filler after the last section. A drag over the messages selects their text, from a
// character of the first to one of the last (Ctrl+C or the menu's copy takes the
// selection, one message a line); a right click, a long press or the gutter's button
// opens a message's menu.
Item {
    id: root
    objectName: "recordChatsList"

    property var scope: null
    property string recordUid
    property bool showAll: false
    property RecordChatsNavigator navigator: null
    property real bottomSpace: 0
    readonly property alias listState: listState
    readonly property alias view: list

    RecordChatsListState {
        id: listState
        scope: root.scope
        recordUid: root.recordUid
        showAll: root.showAll
        navigator: root.navigator
        onConfirmRequested: (title, message, confirmLabel) => {
            replaceDialog.title = title
            replaceDialog.message = message
            replaceDialog.confirmButtonText = confirmLabel
            replaceDialog.open()
        }
        onOpenChatRequested: (roomId, eventId) => chatDialog.open(roomId, eventId)
    }
    Component.onDestruction: listState.dispose()

    Rectangle {
        anchors.fill: parent
        color: ChatStyleTokens.windowBg
        visible: listState.hasSections
    }

    AppText {
        objectName: "recordChatsEmpty"
        anchors.centerIn: parent
        visible: listState.loaded && !listState.hasChats
        text: listState.t("collections.record_chats.no_chats")
        color: Theme.colors.outline
    }
    Spinner {
        objectName: "recordChatsLoading"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        width: 16
        height: 16
        visible: (!listState.loaded || listState.hasChats) && !listState.hasSections
    }

    AppListView {
        id: list
        objectName: "recordChatsListView"
        anchors.fill: parent
        visible: listState.hasSections
        model: listState
        clip: true
        // The mouse selects; the wheel, the scroll bar and the navigator scroll.
        interactive: false
        cacheBuffer: 400
        reuseItems: false
        boundsBehavior: Flickable.StopAtBounds
        section.property: "sectionKey"
        section.criteria: ViewSection.FullString
        section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
        section.delegate: RecordChatsRoomHeader {
            required property string section
            width: list.width
            z: 2
            texts: listState
            info: { listState.revision; return listState.sectionInfo(section) }
            onTapped: listState.openSection(section)
        }
        delegate: Item {
            id: d
            required property int index
            required property string kind
            required property var message
            required property bool highlighted
            required property bool receded
            required property bool busy
            required property bool selected
            required property var selectionRange
            required property bool sectionFirst
            required property bool sectionLast
            required property int spaceAbove
            required property string viewKey
            required property string cardTitle
            required property string cardTime
            width: list.width
            height: loader.item ? loader.item.implicitHeight : 0
            // The character of the row's text at \a point (delegate coordinates); -1 when
            // the row has no text positions.
            function characterAt(point) {
                const row = loader.item
                return row && row.characterAt ? row.characterAt(d.mapToItem(row, point.x, point.y)) : -1
            }
            Loader {
                id: loader
                width: d.width
                sourceComponent: d.kind === "card" ? cardComponent : messageComponent
                Component {
                    id: cardComponent
                    RecordChatsRestrictedCard {
                        title: d.cardTitle
                        time: d.cardTime
                    }
                }
                Component {
                    id: messageComponent
                    RecordChatMessageRow {
                        message: d.message
                        highlighted: d.highlighted
                        receded: d.receded
                        busy: d.busy
                        selected: d.selected
                        selectionRange: d.selectionRange
                        reportSelectedPart: (start, end, text) => listState.setSelectedPart(d.index, start, end, text)
                        sectionFirst: d.sectionFirst
                        sectionLast: d.sectionLast
                        spaceAbove: d.spaceAbove
                        viewKey: d.viewKey
                        navigator: root.navigator
                        texts: listState
                        screenWidth: root.Window.width > 0 ? root.Window.width : 1000
                        onMenuRequested: position => {
                            menu.row = d.index
                            menu.show(listState.menuFor(d.index), position)
                        }
                    }
                }
            }
        }
        footer: Item { width: list.width; height: Math.max(root.bottomSpace, 16) }
        ScrollBar.vertical: ScrollBar { z: 3 }
        Component.onCompleted: if (root.navigator) root.navigator.attachView(list)
    }
    onNavigatorChanged: if (root.navigator) root.navigator.attachView(list)

    WheelHandler {
        target: null
        onWheel: event => {
            const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 60
            const top = list.originY
            const bottom = Math.max(top, list.originY + list.contentHeight - list.height)
            list.contentY = Math.max(top, Math.min(bottom, list.contentY - step))
        }
    }
    DragHandler {
        id: selecting
        target: null
        acceptedDevices: PointerDevice.Mouse
        acceptedButtons: Qt.LeftButton
        property int anchorRow: -1
        property int anchorPos: -1
        function rowAt(p) { return list.indexAt(p.x + list.contentX, p.y + list.contentY) }
        // The character under \a p (list coordinates) in row \a row; -1 without one.
        function characterAt(row, p) {
            const item = row >= 0 ? list.itemAtIndex(row) : null
            return item && item.characterAt ? item.characterAt(list.mapToItem(item, p.x, p.y)) : -1
        }
        onActiveChanged: {
            if (active) {
                anchorRow = rowAt(centroid.pressPosition)
                anchorPos = characterAt(anchorRow, centroid.pressPosition)
                listState.selectText(anchorRow, anchorPos, anchorRow, anchorPos)
            }
        }
        onCentroidChanged: {
            if (!active || anchorRow < 0)
                return
            const at = rowAt(centroid.position)
            if (at >= 0)
                listState.selectText(anchorRow, anchorPos, at, characterAt(at, centroid.position))
        }
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        gesturePolicy: TapHandler.DragThreshold
        onTapped: listState.clearSelection()
    }
    Shortcut {
        sequences: [StandardKey.Copy]
        enabled: listState.selectedCount > 0
        onActivated: listState.copySelection()
    }

    RecordChatsMenu {
        id: menu
        property int row: -1
        onChosen: (action, fieldUid) => listState.choose(menu.row, action, fieldUid)
    }
    RecordChatsChatDialog { id: chatDialog }
    AppConfirmationDialog {
        id: replaceDialog
        objectName: "recordChatsReplaceDialog"
        parent: Overlay.overlay
        cancelButtonText: listState.t("common.cancel")
        isDestructive: true
        icon: "swap_horiz"
        onAnswered: answer => listState.answerConfirm(answer === true)
    }
}
