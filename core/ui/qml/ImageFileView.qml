import QtQuick
import QtQuick.Controls
import Pellum.Ui

// A picture stored in a backend bucket, downloaded into local storage when it is not there
// yet; a download button when it is missing.
Item {
    id: root
    property string fileId
    property string fileType: "image"
    property int fit: Image.PreserveAspectCrop
    readonly property alias files: files

    implicitWidth: 200
    implicitHeight: 200

    ImageFileState {
        id: files
        fileId: root.fileId
        fileType: root.fileType
    }

    Rectangle {
        anchors.fill: parent
        visible: files.path === ""
        color: Theme.colors.surfaceContainerHighest
        AppIconButton {
            label: qsTr("Download")
            objectName: "downloadButton"
            anchors.centerIn: parent
            isCircle: true
            icon: "download_rounded"
            backgroundColor: Qt.rgba(Theme.colors.surface.r, Theme.colors.surface.g, Theme.colors.surface.b, 0.7)
            isLoading: files.downloading
            disabled: files.invalid
            pressHandler: function() { files.download() }
        }
    }

    Image {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        visible: files.path !== ""
        source: files.path !== "" ? "file:" + files.path : ""
        fillMode: root.fit
        asynchronous: true
        // Decoded at most 512 on each side; smaller pictures keep their own size.
        sourceSize: Qt.size(512, 512)
    }
    BusyIndicator {
        anchors.centerIn: parent
        width: 24
        height: 24
        visible: picture.visible && picture.status === Image.Loading
        running: visible
    }
    AppIcon {
        anchors.centerIn: parent
        visible: picture.visible && picture.status === Image.Error
        name: "image_not_supported"
        color: Theme.colors.onSurfaceVariant
    }
}
