import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// The full-window viewer of a message's pictures and videos: pages side by side, the
// previous and next buttons, image zoom by double tap, the downward drag that closes, and
// the thumbnail strip. `viewer` is a MediaViewerState, `video` its MediaViewerVideo.
Popup {
    id: root

    required property var viewer
    required property var video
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
    onClosed: root.video.close()

    function goToPage(index) { root.viewer.goToPage(index) }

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
        Keys.onPressed: event => event.accepted = root.viewer.key(event.key, event.isAutoRepeat, false, root.video)

        AppIconButton {
            objectName: "mediaViewerClose"
            anchors { top: parent.top; right: parent.right; margins: 8 }
            z: 2
            icon: "close"
            pressHandler: function () { root.close() }
        }

        ListView {
            id: pages
            objectName: "mediaViewerPages"
            anchors { left: parent.left; right: parent.right; top: parent.top; bottom: strip.top; topMargin: 56 }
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
                        TapHandler {
                            onDoubleTapped: (eventPoint, button) => {
                                zoomable.tapAt = picture.mapFromItem(zoomable, eventPoint.position.x, eventPoint.position.y)
                                zoomable.from = zoomable.transformation
                                zoomable.to = root.viewer.zoomTarget(zoomable.transformation, zoomable.tapAt)
                                zoomAnimation.restart()
                            }
                        }
                        DragHandler {
                            // Zoomed: the picture pans; otherwise a vertical drag closes.
                            target: null
                            xAxis.enabled: root.viewer.zoomed
                            property real lastY: 0
                            property point lastPan: Qt.point(0, 0)
                            onActiveChanged: {
                                if (active) {
                                    lastY = 0
                                    lastPan = Qt.point(0, 0)
                                } else if (!root.viewer.zoomed) {
                                    root.viewer.dragEnded(centroid.velocity.y)
                                }
                            }
                            onTranslationChanged: {
                                if (root.viewer.zoomed) {
                                    const m = zoomable.transformation
                                    const moved = Qt.matrix4x4(1, 0, 0, translation.x - lastPan.x, 0, 1, 0, translation.y - lastPan.y,
                                                               0, 0, 1, 0, 0, 0, 0, 1)
                                    zoomable.transformation = moved.times(m)
                                    lastPan = Qt.point(translation.x, translation.y)
                                } else {
                                    root.viewer.dragUpdated(translation.y - lastY)
                                    lastY = translation.y
                                }
                            }
                        }
                    }
                }
            }
        }

        RoundNavButton {
            objectName: "mediaViewerPrevious"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: pages.verticalCenter }
            icon: "chevron_left"
            enabled: root.viewer.currentIndex > 0
            onPressed: root.goToPage(root.viewer.currentIndex - 1)
        }
        RoundNavButton {
            objectName: "mediaViewerNext"
            anchors { right: parent.right; rightMargin: 8; verticalCenter: pages.verticalCenter }
            icon: "chevron_right"
            enabled: root.viewer.currentIndex < root.viewer.count - 1
            onPressed: root.goToPage(root.viewer.currentIndex + 1)
        }

        Rectangle {
            id: strip
            objectName: root.viewer.hasMultiple ? "viewer-thumbnails" : "viewer-no-thumbnails"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: root.viewer.hasMultiple ? 44 + 12 : 0
            color: Theme.colors.surface
            opacity: root.viewer.hasMultiple ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 180 } }
            ListView {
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
                    Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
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

    component RoundNavButton: Rectangle {
        id: nav
        property string icon
        signal pressed()
        visible: root.viewer.hasMultiple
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
