import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// Gallery sections for the chat media views. The addresses are examples; where no file
// store is installed the views show their retry and download boxes.
ColumnLayout {
    id: root
    spacing: Theme.spaceL

    GallerySection { title: "Chat images" }
    Flow {
        Layout.fillWidth: true
        spacing: Theme.spaceL
        Repeater {
            model: [
                { label: "Loading", uri: "", name: "photo.jpg", size: -1, pending: true },
                { label: "Loaded", uri: "mxc://example.org/gallerySunset", name: "sunset.png", size: 120000, pending: false },
                { label: "Large file", uri: "mxc://example.org/galleryLarge", name: "panorama.jpg", size: 31457280, pending: false },
                { label: "Unavailable", uri: "mxc://example.org/galleryMissing", name: "lost.jpg", size: 2000, pending: false }
            ]
            delegate: Column {
                required property var modelData
                spacing: Theme.spaceXS
                MatrixImage {
                    width: 160
                    height: 120
                    borderRadius: 12
                    contentUri: modelData.uri
                    fileName: modelData.name
                    fileSize: modelData.size
                    isPending: modelData.pending
                }
                AppText { text: modelData.label; color: Theme.colors.onSurfaceVariant }
            }
        }
        Column {
            spacing: Theme.spaceXS
            MatrixImage { width: 40; height: 40; borderRadius: 6; contentUri: "mxc://example.org/galleryMissing"; fileName: "lost.jpg" }
            AppText { text: "Narrow"; color: Theme.colors.onSurfaceVariant }
        }
    }

    GallerySection { title: "Image files" }
    Row {
        spacing: Theme.spaceL
        Column {
            spacing: Theme.spaceXS
            ImageFileView { width: 160; height: 120; fileId: "gallery-photo" }
            AppText { text: "Stored"; color: Theme.colors.onSurfaceVariant }
        }
        Column {
            spacing: Theme.spaceXS
            ImageFileView { width: 160; height: 120; fileId: "gallery-offline" }
            AppText { text: "Not downloaded"; color: Theme.colors.onSurfaceVariant }
        }
    }

    GallerySection { title: "Voice notes" }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.maximumWidth: 360
        spacing: Theme.spaceL
        AppAudioPlayer {
            Layout.fillWidth: true
            clipId: "gallery-idle"
            filePath: ""
            durationMs: 225000
            waveform: [12, 30, 55, 80, 64, 40, 22, 10, 35, 70, 90, 60, 30, 15, 5, 0, 20, 45]
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: bubblePlayer.implicitHeight + 2 * Theme.spaceM
            radius: Theme.radiusL
            color: Theme.colors.primaryContainer
            AppAudioPlayer {
                id: bubblePlayer
                x: Theme.spaceM
                y: Theme.spaceM
                width: parent.width - 2 * Theme.spaceM
                clipId: "gallery-voice"
                filePath: ""
                durationMs: 42000
                color: Theme.colors.onPrimaryContainer
                statusMeta: Component {
                    AppText { text: "12:04 ✓✓"; textStyle: Theme.typography.bodySmall; color: Theme.colors.onPrimaryContainer }
                }
            }
        }
        AppLiveWaveform {
            Layout.fillWidth: true
            amplitude: 70
            seconds: 83.4
            color: Theme.colors.error
        }
    }
}
