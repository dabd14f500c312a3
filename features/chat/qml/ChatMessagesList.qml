import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The timeline drawn bottom-up: the newest message at the bottom, the loading row on top
// while older messages exist. It reports its scroll position to the window state and
// carries out the moves the controller asks for.
Item {
    id: root

    required property ChatWindowState state
    property real bottomInset: 0
    // Set while a full-window view covers the list: in Qt 6.4 a list under a modal popup
    // still takes the popup's drags over from it.
    property bool covered: false
    // A row was swiped to reply: {eventId, sender, text}.
    signal replyRequested(var target)
    // A row was right-clicked; the message actions menu answers it.
    // \a view is the row the menu is opened from.
    signal messageMenuRequested(var message, point globalPosition, Item view)

    Connections {
        target: root.state
        function onReactionFailed() { Snackbars.showError(ChatTexts.t("chat.reaction_failed")) }
    }

    AppText {
        anchors.centerIn: parent
        visible: root.state.empty && root.state.loaded
        text: qsTr("No messages yet")
        color: Theme.colors.onSurfaceVariant
    }

    AppListView {
        id: list
        objectName: "chatMessageList"
        anchors.fill: parent
        Accessible.role: Accessible.List
        Accessible.name: ChatTexts.t("a11y.messages")
        visible: !root.state.empty
        verticalLayoutDirection: ListView.BottomToTop
        model: root.state.timeline
        topMargin: 60
        bottomMargin: root.bottomInset + 12
        cacheBuffer: 1200
        boundsBehavior: Flickable.StopAtBounds
        interactive: !root.covered
        ScrollBar.vertical: ScrollBar {}

        // The keyboard reaches the messages through the list: Tab stops on the message
        // current in the list (the newest one in view when the list is entered), the arrows
        // move from message to message (up is older), Home and End go to the oldest loaded
        // and the newest one, and the message in focus is the one read out.
        activeFocusOnTab: true
        keyNavigationEnabled: false
        // A row given the focus itself (the one a closed menu gives it back to) becomes the
        // current one.
        onActiveFocusChanged: if (activeFocus) {
            const focused = cellHolding(Window.activeFocusItem)
            if (focused && focused !== currentItem) {
                currentIndex = focused.index
                return
            }
            if (!cellInView(currentItem)) {
                const newest = newestInView()
                if (newest >= 0)
                    currentIndex = newest
            }
        }
        function cellHolding(item) {
            for (let at = item; at; at = at.parent)
                if (at.parent === contentItem)
                    return at.kind !== undefined ? at : null
            return null
        }
        function cellInView(cellAt) {
            return !!cellAt && cellAt.y + cellAt.height > contentY && cellAt.y < contentY + height
        }
        function newestInView() {
            for (let index = 0; index < count; ++index) {
                const cellAt = itemAtIndex(index)
                if (cellAt && cellAt.kind === "message" && cellInView(cellAt))
                    return index
            }
            return -1
        }
        // Steps `step` messages (1: older, -1: newer) from the row at `from`, past the date
        // chips and the unread divider, and makes the message found current, which gives it
        // the focus.
        function focusMessage(from, step) {
            let index = from + step
            while (index >= 0 && index < count && !isMessageAt(index))
                index += step
            if (index < 0 || index >= count)
                return false
            currentIndex = index
            reveal(itemAtIndex(index))
            return true
        }
        // Scrolls the row into the part of the list that the header above and the composer
        // below leave in view.
        function reveal(cellAt) {
            if (!cellAt)
                return
            const top = contentY + topMargin
            const bottom = contentY + height - bottomMargin
            let to = contentY
            if (cellAt.y < top)
                to = cellAt.y - topMargin
            else if (cellAt.y + cellAt.height > bottom)
                to = cellAt.y + cellAt.height - height + bottomMargin
            contentY = Math.max(originY - topMargin, Math.min(restY(), to))
        }
        function isMessageAt(index) {
            if (!itemAtIndex(index)) {
                // A row not made yet is made by laying the list out at it.
                positionViewAtIndex(index, ListView.Contain)
                forceLayout()
            }
            const cellAt = itemAtIndex(index)
            return cellAt !== null && cellAt.kind === "message"
        }
        function keyHome(event) {
            if (event.key === Qt.Key_End)
                focusMessage(-1, 1)
            else if (event.key === Qt.Key_Home)
                focusMessage(count, -1)
            else
                return
            event.accepted = true
        }

        // Where the list rests at the bottom, its space under the newest message included.
        function restY() { return originY + contentHeight + bottomMargin - height }
        // Pixels from the bottom (the newest message) and left above the viewport.
        readonly property real fromBottom: Math.max(0, restY() - contentY)
        readonly property real aboveViewport: Math.max(0, contentY - originY + topMargin)
        function report() {
            root.state.listReady = height > 0
            root.state.listOffset = fromBottom
            root.state.olderSpaceLeft = aboveViewport
            root.state.windowHeight = root.Window.height
            root.state.scrolled()
        }
        // Later, not inside the change: a page loaded from here changes the content again.
        onContentYChanged: Qt.callLater(report)
        onContentHeightChanged: Qt.callLater(report)
        onHeightChanged: Qt.callLater(report)
        Component.onCompleted: {
            root.state.window = root.Window.window
            report()
        }
        // The first rows open at the bottom.
        property bool placed: false
        onCountChanged: if (!placed && count > 0) {
            placed = true
            Qt.callLater(() => { contentY = restY() })
        }

        footer: Item {
            id: olderRow
            width: list.width
            height: root.state.hasOlder ? 56 : 0
            visible: root.state.hasOlder
            // The ring turns only while the row is in the list's view: above it, it would
            // draw frames that show nothing.
            readonly property bool inView: y + height > list.contentY && y < list.contentY + list.height
            Rectangle {
                objectName: "fetchingOlderBanner"
                anchors.fill: parent
                anchors.margins: 8
                radius: 12
                color: Theme.colors.surfaceContainerHighest
                opacity: 0.7
                border.color: Theme.colors.outline
                RowLayout {
                    anchors.centerIn: parent
                    spacing: 12
                    Item {
                        implicitWidth: 16
                        implicitHeight: 16
                        AppCircularProgress {
                            objectName: "fetchingOlderRing"
                            anchors.fill: parent
                            visible: olderRow.inView
                        }
                    }
                    AppText {
                        text: qsTr("Fetching older messages…")
                        font.italic: true
                        textStyle: Theme.typography.bodySmall
                        color: Theme.colors.onSurfaceVariant
                    }
                }
            }
        }

        delegate: Loader {
            id: cell
            required property int index
            required property string kind
            required property string eventId
            required property string senderName
            required property string body
            required property string time
            required property string date
            required property int unreadCount
            required property bool groupStart
            required property bool own
            required property bool selected
            required property int spaceAbove
            required property var message
            width: list.width
            sourceComponent: kind === "date" ? dateChip : kind === "unread" ? unreadDivider : messageRow
            // A message in focus leaves the arrows to the list: they step to the message
            // above or below. Tab goes on from the list, as from the list itself.
            Keys.onUpPressed: list.focusMessage(index, 1)
            Keys.onDownPressed: list.focusMessage(index, -1)
            Keys.onPressed: (event) => list.keyHome(event)

            Component {
                id: dateChip
                Item {
                    implicitHeight: 16 + chip.implicitHeight + 16
                    AppText {
                        id: chip
                        objectName: "dateChip"
                        anchors.centerIn: parent
                        text: cell.date
                        font.weight: Font.DemiBold
                        textStyle: Theme.typography.labelMedium
                        color: Theme.colors.onSurfaceVariant
                    }
                }
            }
            Component {
                id: unreadDivider
                RowLayout {
                    implicitHeight: 44
                    spacing: 8
                    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.colors.primary; opacity: 0.4 }
                    AppText {
                        text: qsTr("%1 unread messages").arg(cell.unreadCount)
                        font.weight: Font.DemiBold
                        textStyle: Theme.typography.labelMedium
                        color: Theme.colors.primary
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.colors.primary; opacity: 0.4 }
                }
            }
            Component {
                id: messageRow
                ChatMessageRow {
                    id: rowView
                    // The row takes the focus the list gives its current item.
                    focus: true
                    message: cell.message
                    spaceAbove: cell.spaceAbove
                    scrolling: list.moving
                    screenWidth: root.Window.width
                    chatWindow: root.state
                    highlightedEventId: root.state.highlightedEventId
                    onToggled: id => root.state.toggleSelection(id)
                    onReplyRequested: target => root.replyRequested(target)
                    onMenuRequested: (message, position) => root.messageMenuRequested(message, position, rowView)
                    onHighlightDone: root.state.highlightShown()
                }
            }
        }

        NumberAnimation {
            id: move
            target: list
            property: "contentY"
            easing.type: Easing.InOutCubic
            // Rows laid out on the way replace the estimated heights the target was read
            // from, so a move to the bottom ends on the bottom as it is now.
            property bool toBottom: false
            function settleAtBottom() {
                const rest = list.restY()
                if (Math.abs(list.contentY - rest) > 1)
                    list.contentY = rest
            }
            onFinished: if (toBottom) {
                settleAtBottom()
                Qt.callLater(settleAtBottom)
            }
        }
        Connections {
            target: root.state
            // The target is found by laying the list out at the item and reading its place.
            function onAnimateToIndexRequested(index, alignment, duration) {
                const from = list.contentY
                list.positionViewAtIndex(index, ListView.Center)
                const to = list.contentY
                list.contentY = from
                move.toBottom = false
                move.stop()
                move.from = from
                move.to = to
                move.duration = duration
                move.easing.type = Easing.InOutCubic
                move.start()
            }
            function onAnimateToBottomRequested(duration) {
                const from = list.contentY
                const to = list.restY()
                move.toBottom = false
                move.stop()
                move.toBottom = true
                move.from = from
                move.to = to
                move.duration = duration
                move.easing.type = Easing.OutQuad
                move.start()
            }
        }
    }
}
