import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Collection

// One image or video of a file field, full screen: the image pans and zooms up to four
// times its fitted size; the video plays on the program's player with a play sign while
// paused. A close button, and a delete button (asking first) when `viewer.canDelete`.
Rectangle {
    id: root

    required property var viewer
    property var t: function (key) { return key }
    signal closeRequested()

    color: Theme.colors.surfaceContainer

    Component.onCompleted: root.viewer.start()
    Connections {
        target: root.viewer
        function onCloseRequested() { root.closeRequested() }
    }

    // The image, fitted, then panned and zoomed within four times that.
    Flickable {
        id: flick
        objectName: "mediaImage"
        visible: !root.viewer.isVideo
        anchors.fill: parent
        contentWidth: Math.max(width, picture.paintedWidth * picture.scale)
        contentHeight: Math.max(height, picture.paintedHeight * picture.scale)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Image {
            id: picture
            objectName: "mediaPicture"
            width: flick.width
            height: flick.height
            anchors.centerIn: parent
            source: root.viewer.isVideo ? "" : root.viewer.imageSource
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            property real zoom: 1
            scale: zoom
            function zoomBy(factor) { zoom = Math.max(1, Math.min(4, zoom * factor)) }
        }
        PinchHandler {
            target: null
            property real startZoom: 1
            onActiveChanged: if (active) startZoom = picture.zoom
            onActiveScaleChanged: picture.zoom = Math.max(1, Math.min(4, startZoom * activeScale))
        }
        WheelHandler {
            target: null
            onWheel: event => picture.zoomBy(event.angleDelta.y > 0 ? 1.25 : 0.8)
        }
        TapHandler {
            onDoubleTapped: picture.zoom = picture.zoom > 1 ? 1 : 2
        }
    }

    Item {
        objectName: "mediaVideo"
        visible: root.viewer.isVideo
        anchors.fill: parent
        Rectangle {
            anchors.fill: parent
            color: "black"
            visible: root.viewer.player !== null
            VideoSurface {
                objectName: "mediaVideoSurface"
                anchors.fill: parent
                player: root.viewer.player
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.viewer.togglePlayback()
            }
        }
        AppCircularProgress {
            anchors.centerIn: parent
            size: 44
            visible: root.viewer.loading
        }
        AppIcon {
            objectName: "mediaVideoOff"
            anchors.centerIn: parent
            visible: root.viewer.failed
            name: "videocam_off"
            size: 64
            color: Theme.colors.onSurfaceVariant
        }
        Rectangle {
            objectName: "mediaPlaySign"
            anchors.centerIn: parent
            visible: root.viewer.player !== null && !root.viewer.playing
            width: 80
            height: 80
            radius: 40
            color: Theme.withAlpha("black", 110)
            AppIcon { anchors.centerIn: parent; name: "play_arrow"; size: 48; color: "white" }
            MouseArea { anchors.fill: parent; onClicked: root.viewer.togglePlayback() }
            Accessible.role: Accessible.Button
            Accessible.name: root.t("a11y.play")
            Accessible.onPressAction: root.viewer.togglePlayback()
        }
    }

    AppIconButton {
        label: root.t("common.close")
        objectName: "mediaClose"
        x: 16
        y: 16
        isCircle: true
        icon: "close"
        pressHandler: function () { root.closeRequested() }
    }
    AppIconButton {
        label: root.t("common.delete")
        objectName: "mediaDelete"
        visible: root.viewer.canDelete
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 16
        isCircle: true
        icon: "delete"
        color: Theme.colors.error
        pressHandler: function () { confirm.open() }
    }

    AppConfirmationDialog {
        id: confirm
        parent: Overlay.overlay
        title: root.t("common.delete_file.title")
        message: root.t("common.delete_file.message")
        confirmButtonText: root.t("common.remove")
        cancelButtonText: root.t("common.cancel")
        isDestructive: true
        icon: "delete"
        onAnswered: answer => { if (answer === true) root.viewer.confirmDelete() }
    }
}
