import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// The full-window viewer of a message's pictures and videos: pages side by side, the
// previous and next buttons, image zoom by double tap, the downward drag that closes, and
// the thumbnail strip, the app bar with the message's actions, the selection grid and the
// reaction pill. `viewer` is a MediaViewerState, `video` its MediaViewerVideo, `actions`
// its MediaViewerActions; `shell` the app shell's assistant state (aiVisible, toggleAi).
Popup {
    id: root

    required property var viewer
    required property var video
    required property var actions
    property var shell: null
    //! The chat window's state (a ChatWindowState) the viewer was opened from, if any.
    property var chatWindow: null
    //! The more button was pressed: the message actions menu opens at \a anchor.
    signal moreActionsRequested(Item anchor, string eventId)
    readonly property real inset: 72
    readonly property color scrim: Theme.colors.scrim.a > 0 ? Theme.colors.scrim : "black"

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.NoAutoClose
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180; easing.type: Easing.OutQuad } }
    background: Rectangle { color: Theme.withAlpha(Theme.colors.surface, 230) }
    onOpened: {
        pages.positionViewAtIndex(root.viewer.currentIndex, ListView.Beginning)
        root.viewer.opened()
    }
    onClosed: {
        root.actions.closed()
        root.video.close()
    }
    onShellChanged: root.actions.setShell(root.shell)
    Component.onCompleted: root.actions.setShell(root.shell)

    function goToPage(index) { root.viewer.goToPage(index) }
    //! The select entry of the message actions menu: toggles \a eventId in the selection.
    function toggleGridSelection(eventId) { root.actions.toggleGridSelection(eventId) }
    //! The react button: the quick reaction bar under the button's bottom-left corner.
    function openReactions(button) {
        if (button && button.Window.window)
            reactionPopover.openAt(button, Qt.point(0, button.height))
    }

    Connections {
        target: root.viewer
        function onJumpRequested(index) { pages.positionViewAtIndex(index, ListView.Beginning) }
        function onCloseRequested() { root.close() }
        function onPageRequested(index) {
            pages.currentIndex = index
            pageAnimationEnd.restart()
        }
    }
    Timer {
        id: pageAnimationEnd
        interval: 220
        onTriggered: root.viewer.pageAnimationEnded()
    }

    contentItem: FocusScope {
        focus: true
        Keys.onPressed: event => event.accepted = root.viewer.key(event.key, event.isAutoRepeat, root.actions.selectionShown, root.video)

        // Takes every press and wheel turn the viewer's own controls leave, so nothing behind
        // the viewer reacts: in Qt 6.4 the pointer handlers of items under a modal popup still
        // receive the events that no item of the popup accepted.
        MouseArea {
            anchors.fill: parent
            z: -1
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => wheel.accepted = true
        }

        MediaViewerAppBar {
            id: appBar
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: implicitHeight
            z: 2
            actions: root.actions
            onCloseRequested: root.viewer.closeViewer()
            onReactRequested: button => root.openReactions(button)
            onMoreRequested: button => root.moreActionsRequested(button, root.actions.pillEventId)
        }

        // The selection grid in place of the pages, cross-faded.
        Loader {
            id: gridSlot
            anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: strip.top; leftMargin: 8; rightMargin: 8 }
            active: root.actions.selectionShown || opacity > 0
            opacity: root.actions.selectionShown ? 1 : 0
            scale: root.actions.selectionShown ? 1 : 0.98
            visible: opacity > 0
            enabled: root.actions.selectionShown
            Behavior on opacity { NumberAnimation { duration: 220; easing.type: root.actions.selectionShown ? Easing.OutCubic : Easing.InCubic } }
            Behavior on scale { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
            sourceComponent: MediaViewerSelectionGrid {
                viewer: root.viewer
                actions: root.actions
            }
        }

        ListView {
            id: pages
            objectName: "mediaViewerPages"
            anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: strip.top }
            opacity: root.actions.selectionShown ? 0 : 1
            scale: root.actions.selectionShown ? 0.98 : 1
            visible: opacity > 0
            // The outgoing content takes no input while it fades.
            enabled: !root.actions.selectionShown
            Behavior on opacity { NumberAnimation { duration: 220; easing.type: root.actions.selectionShown ? Easing.InCubic : Easing.OutCubic } }
            Behavior on scale { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            highlightMoveDuration: 220
            boundsBehavior: Flickable.StopAtBounds
            interactive: !root.viewer.zoomed
            clip: true
            model: root.viewer.count
            currentIndex: root.viewer.currentIndex
            onCurrentIndexChanged: root.viewer.pageChanged(currentIndex)
            transform: Translate {
                y: root.viewer.dragOffset
                Behavior on y { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
            }
            delegate: Item {
                id: page
                required property int index
                readonly property var item: root.viewer.itemAt(index)
                readonly property bool current: ListView.isCurrentItem
                width: pages.width
                height: pages.height

                Loader {
                    anchors.fill: parent
                    sourceComponent: page.item.video ? videoPage : imagePage
                }
                Component {
                    id: videoPage
                    MediaViewerVideoPage {
                        video: root.video
                        current: page.current
                        aspectRatio: page.item.aspectRatio
                        sideInset: root.inset
                        onDragged: (dy, speed) => root.viewer.dragUpdated(dy - root.viewer.dragOffset)
                        onReleased: (dy, speed) => root.viewer.dragEnded(speed)
                    }
                }
                Component {
                    id: imagePage
                    Item {
                        id: zoomable
                        objectName: "mediaViewerImagePage"
                        property matrix4x4 transformation: Qt.matrix4x4()
                        property matrix4x4 from: Qt.matrix4x4()
                        property matrix4x4 to: Qt.matrix4x4()
                        property real progress: 0
                        property point tapAt: Qt.point(0, 0)
                        clip: true
                        onTransformationChanged: if (page.current) root.viewer.transformationChangedTo(transformation)
                        onProgressChanged: transformation = root.viewer.tween(from, to, progress)
                        Connections {
                            target: page
                            function onCurrentChanged() {
                                if (!page.current) {
                                    zoomAnimation.stop()
                                    zoomable.transformation = Qt.matrix4x4()
                                }
                            }
                        }
                        NumberAnimation {
                            id: zoomAnimation
                            target: zoomable
                            property: "progress"
                            from: 0
                            to: 1
                            duration: 260
                        }
                        Item {
                            id: picture
                            x: root.inset
                            width: parent.width - 2 * root.inset
                            height: parent.height
                            transform: Matrix4x4 { matrix: zoomable.transformation }
                            MatrixImage {
                                anchors.fill: parent
                                contentUri: page.item.contentUri
                                fileName: page.item.fileName
                                fileSize: page.item.fileSize
                                localPath: page.item.localPath
                                fit: Image.PreserveAspectFit
                            }
                        }
                        MouseArea {
                            // The whole page takes double clicks (zoom) and drags: zoomed, the
                            // picture pans; otherwise a vertical drag closes and the list pages
                            // on horizontal ones. An item rather than pointer handlers, so that
                            // the viewer's catch-all area under it does not cancel them.
                            objectName: "mediaViewerImageGestures"
                            anchors.fill: parent
                            property point start: Qt.point(0, 0)
                            property point last: Qt.point(0, 0)
                            property double lastAt: 0
                            property real speed: 0
                            // Points in the window's coordinates: the page itself moves down
                            // with the drag, so its own coordinates would count the pointer's
                            // way only in part and the picture would lag behind it.
                            onPressed: mouse => {
                                start = mapToItem(null, mouse.x, mouse.y)
                                last = start
                                lastAt = Date.now()
                                speed = 0
                            }
                            onPositionChanged: mouse => {
                                const now = Date.now()
                                const at = mapToItem(null, mouse.x, mouse.y)
                                const dx = at.x - last.x
                                const dy = at.y - last.y
                                if (now > lastAt)
                                    speed = dy * 1000 / (now - lastAt)
                                lastAt = now
                                last = at
                                if (root.viewer.zoomed) {
                                    const moved = Qt.matrix4x4(1, 0, 0, dx, 0, 1, 0, dy, 0, 0, 1, 0, 0, 0, 0, 1)
                                    zoomable.transformation = moved.times(zoomable.transformation)
                                } else {
                                    root.viewer.dragUpdated(dy)
                                }
                            }
                            // The page keeps its drags (handlers under the viewer would take
                            // them otherwise) and pages itself on a sideways one.
                            preventStealing: true
                            onReleased: mouse => {
                                if (root.viewer.zoomed)
                                    return
                                const at = mapToItem(null, mouse.x, mouse.y)
                                const dx = at.x - start.x
                                if (Math.abs(dx) > 60 && Math.abs(dx) > Math.abs(at.y - start.y)) {
                                    root.viewer.dragEnded(0)
                                    root.goToPage(root.viewer.currentIndex + (dx < 0 ? 1 : -1))
                                } else {
                                    root.viewer.dragEnded(speed)
                                }
                            }
                            onCanceled: if (!root.viewer.zoomed) root.viewer.dragEnded(0)
                            onDoubleClicked: mouse => {
                                zoomable.tapAt = picture.mapFromItem(zoomable, mouse.x, mouse.y)
                                zoomable.from = zoomable.transformation
                                zoomable.to = root.viewer.zoomTarget(zoomable.transformation, zoomable.tapAt)
                                zoomAnimation.restart()
                            }
                        }
                    }
                }
            }
        }

        MediaViewerReactionPill {
            anchors { left: parent.left; leftMargin: 84; bottom: strip.top }
            anchors.bottomMargin: root.actions.pillBottomFor(root.video.controlsVisible && root.video.hasPlayer)
            z: 1
            actions: root.actions
            chatWindow: root.chatWindow
        }

        RoundNavButton {
            objectName: "mediaViewerPrevious"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: pages.verticalCenter }
            icon: "chevron_left"
            label: ChatTexts.t("a11y.previous")
            enabled: root.viewer.currentIndex > 0
            onPressed: root.goToPage(root.viewer.currentIndex - 1)
        }
        RoundNavButton {
            objectName: "mediaViewerNext"
            anchors { right: parent.right; rightMargin: 8; verticalCenter: pages.verticalCenter }
            icon: "chevron_right"
            label: ChatTexts.t("a11y.next")
            enabled: root.viewer.currentIndex < root.viewer.count - 1
            onPressed: root.goToPage(root.viewer.currentIndex + 1)
        }

        Rectangle {
            id: strip
            readonly property bool shown: root.viewer.hasMultiple && !root.actions.selectionShown
            objectName: shown ? "viewer-thumbnails" : "viewer-no-thumbnails"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: shown ? 44 + 12 : 0
            color: Theme.colors.surface
            opacity: shown ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 180 } }
            AppListView {
                anchors { fill: parent; leftMargin: 8; topMargin: 4; rightMargin: 4; bottomMargin: 8 }
                orientation: ListView.Horizontal
                spacing: 2
                model: root.viewer.count
                delegate: Rectangle {
                    id: thumb
                    required property int index
                    readonly property var item: root.viewer.itemAt(index)
                    readonly property bool current: index === root.viewer.currentIndex
                    width: 44
                    height: 44
                    radius: 8
                    color: current ? Theme.withAlpha(Theme.colors.primary, 31) : "transparent"
                    border.width: current ? 2 : 0
                    border.color: Theme.colors.primary
                    Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
                    MatrixImage {
                        anchors { fill: parent; margins: 1 }
                        borderRadius: 8
                        contentUri: thumb.item.video ? "" : thumb.item.contentUri
                        fileName: thumb.item.fileName
                        fileSize: thumb.item.fileSize
                        localPath: thumb.item.video ? "" : thumb.item.localPath
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        visible: thumb.item.video
                        width: 28; height: 28; radius: 14
                        color: Theme.withAlpha(root.scrim, 115)
                        AppIcon { anchors.centerIn: parent; name: "play_arrow"; size: 18; color: "white" }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.goToPage(thumb.index)
                    }
                }
            }
        }
    }

    MessageReactionPopover {
        id: reactionPopover
        eventId: root.actions.pillEventId
        chatWindow: root.chatWindow
        ownKeys: root.actions.ownReactionKeys
        onChosen: emoji => root.actions.react(emoji)
    }

    component RoundNavButton: Rectangle {
        id: nav
        property string icon
        property string label
        signal pressed()
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.focusable: enabled
        Accessible.onPressAction: if (enabled) nav.pressed()
        visible: root.viewer.hasMultiple && !root.actions.selectionShown
        width: 44
        height: 44
        radius: 22
        color: Theme.withAlpha(root.scrim, 71)
        opacity: enabled ? 1 : 0.4
        AppIcon { anchors.centerIn: parent; name: nav.icon; size: 30; color: Theme.colors.onSurface }
        MouseArea {
            anchors.fill: parent
            enabled: nav.enabled
            onClicked: nav.pressed()
        }
    }
}
