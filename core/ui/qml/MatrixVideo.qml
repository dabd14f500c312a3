import QtQuick
import Pellum.Ui

// The still of a chat video with an optional play button and duration badge. It does not
// play the video: the still is the sender's thumbnail, or one made from the video.
Item {
    id: root

    property string eventId
    property string roomId
    property string contentUri
    property string fileName
    property real fileSize: -1
    property bool encrypted: false
    property string thumbnailUri
    property string thumbnailName
    // A file this program is sending; other paths are ignored.
    property string localPath
    property real durationMs: 0
    property real borderRadius: 0
    property bool showPlayButton: true
    property bool showDuration: true
    signal tapped()

    readonly property alias state: resolver

    implicitWidth: 240
    implicitHeight: 180

    // Read as the still shows itself: a video and how long it runs; a press opens it as a tap does.
    Accessible.role: Accessible.Button
    Accessible.name: [qsTr("Video"), resolver.durationLabel].filter((part) => part.length > 0).join(", ")
    Accessible.description: fileName
    Accessible.onPressAction: root.tapped()

    MatrixVideoState {
        id: resolver
        eventId: root.eventId
        roomId: root.roomId
        contentUri: root.contentUri
        fileName: root.fileName
        fileSize: root.fileSize
        encrypted: root.encrypted
        thumbnailUri: root.thumbnailUri
        thumbnailName: root.thumbnailName
        localPath: root.localPath
        maxWidth: root.width > 0 ? Math.floor(root.width) : 0
        durationMs: root.durationMs
    }

    readonly property string mode: {
        if (resolver.thumbnailPath !== "") return "file"
        if (resolver.generating) return "generating"
        if (!resolver.failed && resolver.picture.width > 0) return "bytes"
        return "placeholder"
    }

    ClipSmoothRect {
        anchors.fill: parent
        radius: root.borderRadius

        Image {
            id: fromFile
            objectName: "thumbnailFile"
            anchors.fill: parent
            visible: root.mode === "file" && status === Image.Ready
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            source: root.mode === "file" ? "file:" + resolver.thumbnailPath : ""
            onStatusChanged: if (status === Image.Error) resolver.thumbnailUnreadable()
        }
        ImageSkeleton {
            anchors.fill: parent
            visible: root.mode === "generating"
            radius: 0
        }
        CoverImage {
            objectName: "thumbnailBytes"
            anchors.fill: parent
            visible: root.mode === "bytes"
            image: resolver.picture
        }
        // Diagonal from the top-start corner to the bottom-end corner.
        AppLinearGradient {
            objectName: "placeholder"
            anchors.fill: parent
            visible: root.mode === "placeholder" || (root.mode === "file" && fromFile.status !== Image.Ready)
            start: Qt.point(Qt.application.layoutDirection === Qt.RightToLeft ? width : 0, 0)
            end: Qt.point(Qt.application.layoutDirection === Qt.RightToLeft ? 0 : width, height)
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.colors.primaryContainer }
                GradientStop { position: 1; color: Theme.colors.secondaryContainer }
            }
            AppIcon {
                anchors.centerIn: parent
                name: "videocam_rounded"
                size: 48
                color: Theme.colors.onPrimaryContainer
                opacity: 0.6
            }
        }
    }

    Rectangle {
        objectName: "playButton"
        visible: root.showPlayButton
        anchors.centerIn: parent
        width: 36 + 24
        height: width
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.55)
        AppIcon { anchors.centerIn: parent; name: "play_arrow_rounded"; size: 36; color: "white" }
    }

    Rectangle {
        objectName: "durationBadge"
        visible: root.showDuration && resolver.durationLabel !== ""
        x: Qt.application.layoutDirection === Qt.RightToLeft ? parent.width - width - 4 : 4
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        width: label.implicitWidth + 8
        height: label.implicitHeight + 4
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.72)
        Text {
            id: label
            Accessible.ignored: true
            anchors.centerIn: parent
            text: resolver.durationLabel
            font.family: Theme.typography.bodySmall.font.family
            font.pixelSize: 11
            font.weight: Font.Medium
            color: "white"
        }
    }

    TapHandler { onTapped: root.tapped() }
}
