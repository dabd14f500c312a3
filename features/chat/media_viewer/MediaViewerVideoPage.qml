import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Pellum.Ui
import Pellum.Features.Chat

// One video page of the media viewer, kept `sideInset` from the start and end and centred
// at the video's aspect ratio: the player's surface (or the thumbnail), the download ring,
// the error, the central play button and the controls bar. `video` is the viewer's
// MediaViewerVideo; `current` says whether this page is the viewer's current one.
Item {
    id: root

    required property var video
    property bool current: false
    property real aspectRatio: 1
    property real sideInset: 72
    //! What shows while no surface does: the item's thumbnail.
    property Component thumbnail: null
    //! A vertical drag, for the viewer's close gesture.
    signal dragged(real dy, real velocity)
    signal released(real dy, real velocity)

    readonly property bool showsSurface: current && video && video.hasPlayer
    readonly property color scrim: Theme.colors.scrim.a > 0 ? Theme.colors.scrim : "black"

    Item {
        id: frame
        objectName: "videoFrame"
        readonly property real room: Math.max(0, root.width - 2 * root.sideInset)
        width: Math.min(room, root.height * root.aspectRatio)
        height: width / Math.max(0.01, root.aspectRatio)
        anchors.centerIn: parent

        Rectangle {
            anchors.fill: parent
            color: root.scrim
            VideoSurface {
                objectName: "videoSurface"
                anchors.fill: parent
                visible: root.showsSurface
                player: root.showsSurface ? root.video.player : null
            }
            Loader {
                objectName: "videoThumbnail"
                anchors.centerIn: parent
                width: parent.width
                height: parent.height
                active: !root.showsSurface && root.thumbnail !== null
                sourceComponent: root.thumbnail
            }
        }

        // Download progress of an encrypted video, or a spinner while no fraction is known.
        Item {
            objectName: "videoLoading"
            anchors.centerIn: parent
            width: 48
            height: 48
            visible: root.current && root.video && root.video.loading
            AppCircularProgress {
                anchors.centerIn: parent
                size: 44
                visible: root.video && root.video.progress < 0
            }
            Shape {
                anchors.fill: parent
                visible: root.video && root.video.progress >= 0
                ShapePath {
                    strokeColor: Theme.colors.onSurface
                    strokeWidth: 4
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        centerX: 24; centerY: 24; radiusX: 22; radiusY: 22
                        startAngle: -90
                        sweepAngle: root.video ? 360 * Math.max(0, Math.min(1, root.video.progress)) : 0
                    }
                }
            }
        }

        AppText {
            objectName: "videoError"
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            visible: root.current && root.video && root.video.error !== ""
            text: root.video ? root.video.error : ""
            color: Theme.colors.onSurface
            textStyle: Theme.typography.bodyMedium
        }

        MouseArea {
            // The whole page takes taps (controls) and vertical drags (closing), measured in
            // the window's coordinates: the page moves down with the drag.
            anchors.fill: parent
            property real startY: 0
            property real lastY: 0
            property double lastAt: 0
            property real speed: 0
            function windowY(mouse) { return mapToItem(null, mouse.x, mouse.y).y }
            onPressed: function (mouse) { startY = windowY(mouse); lastY = startY; lastAt = Date.now(); speed = 0 }
            onPositionChanged: function (mouse) {
                const now = Date.now()
                const y = windowY(mouse)
                if (now > lastAt)
                    speed = (y - lastY) * 1000 / (now - lastAt)
                lastY = y
                lastAt = now
                root.dragged(y - startY, speed)
            }
            onReleased: function (mouse) { root.released(windowY(mouse) - startY, speed) }
            onClicked: if (root.video && Math.abs(lastY - startY) < 8) root.video.toggleControls()
        }

        Rectangle {
            objectName: "videoPlayButton"
            anchors.centerIn: parent
            width: 72
            height: 72
            radius: 36
            color: Theme.withAlpha(root.scrim, 97)
            visible: root.current && root.video && root.video.hasPlayer && root.video.error === ""
                     && (root.video.controlsVisible || !root.video.playing)
            Accessible.role: Accessible.Button
            Accessible.name: ChatTexts.t(root.video && root.video.playing ? "a11y.pause" : "a11y.play")
            Accessible.onPressAction: root.video.togglePlayback()
            AppIcon {
                anchors.centerIn: parent
                name: root.video && root.video.playing ? "pause" : "play_arrow"
                size: 34
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.video.togglePlayback()
            }
        }

        Rectangle {
            objectName: "videoControls"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 8 }
            height: controlsColumn.implicitHeight + 16
            radius: 16
            color: Theme.withAlpha(root.scrim, 140)
            visible: root.current && root.video && root.video.controlsVisible
            Column {
                id: controlsColumn
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 12; rightMargin: 12 }
                spacing: 2
                Slider {
                    id: seekBar
                    objectName: "videoSeekBar"
                    width: parent.width
                    from: 0
                    to: root.video ? root.video.seekMaximum : 1
                    value: root.video ? root.video.seekValue : 0
                    live: true
                    onPressedChanged: {
                        if (pressed)
                            root.video.seekStarted()
                        else
                            root.video.seekEnded()
                    }
                    onMoved: root.video.seekMoved(value)
                    background: Rectangle {
                        x: seekBar.leftPadding
                        y: seekBar.topPadding + seekBar.availableHeight / 2 - height / 2
                        width: seekBar.availableWidth
                        height: 3
                        radius: 1.5
                        color: Theme.withAlpha(Theme.colors.onSurface, 71)
                        Rectangle {
                            width: seekBar.visualPosition * parent.width
                            height: parent.height
                            radius: 1.5
                            color: Theme.colors.onSurface
                        }
                    }
                    handle: Rectangle {
                        x: seekBar.leftPadding + seekBar.visualPosition * (seekBar.availableWidth - width)
                        y: seekBar.topPadding + seekBar.availableHeight / 2 - height / 2
                        width: 12
                        height: 12
                        radius: 6
                        color: Theme.colors.onSurface
                        Rectangle {
                            anchors.centerIn: parent
                            width: 28; height: 28; radius: 14
                            visible: seekBar.pressed
                            color: Theme.withAlpha(Theme.colors.onSurface, 31)
                        }
                    }
                }
                Item {
                    width: parent.width
                    height: positionLabel.implicitHeight
                    AppText {
                        id: positionLabel
                        objectName: "videoPosition"
                        text: root.video ? root.video.positionText : ""
                        color: Theme.colors.onSurface
                        textStyle: Theme.typography.labelMedium
                    }
                    AppText {
                        objectName: "videoLength"
                        anchors.right: parent.right
                        text: root.video ? root.video.lengthText : ""
                        color: Theme.colors.onSurface
                        textStyle: Theme.typography.labelMedium
                    }
                }
            }
        }
    }
}
