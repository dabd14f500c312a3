import QtQuick
import Pellum.Ui

// One picture of a chat message, from the fastest source there is: a file being sent, the
// file store's copy, the shared resolution cache, or a download. Shows a skeleton while it
// waits, a tap-to-load box for very large files and a retry box when the picture cannot be had.
Item {
    id: root

    property string contentUri
    property string fileName
    property real fileSize: -1
    property bool hasFile: contentUri !== "" || fileName !== ""
    property string localPath
    property bool isPending: false
    property int fit: Image.PreserveAspectCrop
    property Component placeholder: null
    property Component errorView: null
    // Negative: no clip; the skeleton then uses 8.
    property real borderRadius: -1

    readonly property alias resolver: resolver
    readonly property bool decodeFailed: front.status === Image.Error

    implicitWidth: 200
    implicitHeight: 200

    MatrixImageState {
        id: resolver
        contentUri: root.contentUri
        fileName: root.fileName
        fileSize: root.fileSize
        hasFile: root.hasFile
        localPath: root.localPath
        pending: root.isPending
    }

    readonly property string mode: {
        if (resolver.loading) return "loading"
        if (resolver.needsTap) return "tap"
        if (resolver.path !== "" && !resolver.failed) return "picture"
        return "retry"
    }

    Loader {
        anchors.fill: parent
        active: root.mode === "loading"
        sourceComponent: root.placeholder ? root.placeholder : skeleton
    }
    Component {
        id: skeleton
        ImageSkeleton { radius: root.borderRadius >= 0 ? root.borderRadius : 8 }
    }

    MediaBox {
        objectName: "tapToLoad"
        anchors.fill: parent
        visible: root.mode === "tap"
        radius: Math.max(0, root.borderRadius)
        glyph: "download_rounded"
        glyphOpacity: 0.6
        label: qsTr("Tap to load")
        onTapped: resolver.requestDownload()
    }

    Loader {
        objectName: "retry"
        anchors.fill: parent
        active: root.mode === "retry"
        sourceComponent: root.errorView ? root.errorView : retryBox
    }
    Component {
        id: retryBox
        MediaBox {
            radius: Math.max(0, root.borderRadius)
            glyph: "refresh"
            label: qsTr("Tap to retry")
            onTapped: resolver.requestDownload()
        }
    }

    ClipSmoothRect {
        anchors.fill: parent
        visible: root.mode === "picture"
        radius: Math.max(0, root.borderRadius)
        // The shown picture stays until the next one has decoded.
        Image {
            id: front
            objectName: "picture"
            anchors.fill: parent
            fillMode: root.fit
            asynchronous: true
        }
        Image {
            id: back
            anchors.fill: parent
            visible: false
            fillMode: root.fit
            asynchronous: true
            source: root.mode === "picture" ? "file:" + resolver.path : ""
            onStatusChanged: {
                if (status === Image.Ready || status === Image.Error)
                    front.source = source
            }
        }
    }
    // A file that cannot be decoded: the retry box, which then offers nothing to tap.
    MediaBox {
        anchors.fill: parent
        visible: root.mode === "picture" && root.decodeFailed
        radius: Math.max(0, root.borderRadius)
        glyph: "refresh"
        tappable: false
        label: qsTr("Tap to retry")
    }
}
