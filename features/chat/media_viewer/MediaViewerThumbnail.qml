import QtQuick
import Pellum.Ui

// One item of the viewer as a small picture, filling and cropping its box: the picture's
// thumbnail (else the picture), or for a video its thumbnail with a play mark; with
// `showSelection` the selection checkbox over the top-start corner. `item` is an entry of
// MediaViewerState.itemAt.
Item {
    id: root

    required property var item
    property real borderRadius: 12
    property bool showSelection: false
    property bool selected: false
    readonly property color scrim: Theme.colors.scrim.a > 0 ? Theme.colors.scrim : "black"
    readonly property string source: root.item.thumbnailUri ? root.item.thumbnailUri : (root.item.video ? "" : root.item.contentUri)

    ClipSmoothRect {
        anchors.fill: parent
        radius: root.borderRadius
        Rectangle {
            anchors.fill: parent
            color: Theme.withAlpha(Theme.colors.onSurface, 20)
            AppIcon {
                anchors.centerIn: parent
                visible: root.source === ""
                name: root.item.video ? "videocam" : "image"
                size: 28
                opacity: 0.7
                color: Theme.colors.onSurface
            }
        }
        MatrixImage {
            anchors.fill: parent
            visible: root.source !== ""
            contentUri: root.source
            fileName: (root.item.thumbnailUri ? root.item.thumbnailName : root.item.fileName) || ""
            fileSize: root.item.thumbnailUri || root.item.fileSize === undefined ? -1 : root.item.fileSize
            localPath: root.item.video ? "" : (root.item.localPath || "")
            fit: Image.PreserveAspectCrop
        }
        Rectangle {
            anchors.centerIn: parent
            visible: root.item.video
            width: 28; height: 28; radius: 14
            color: Theme.withAlpha(root.scrim, 115)
            AppIcon { anchors.centerIn: parent; name: "play_arrow"; size: 18; color: "white" }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.borderRadius
        color: "transparent"
        border.width: 1
        border.color: Theme.withAlpha(Theme.colors.onSurface, 36)
    }

    // The selection checkbox: a 24-point circle, the primary colour with a check when
    // selected, the translucent scrim otherwise.
    Rectangle {
        objectName: "selectionCheckbox"
        visible: root.showSelection
        x: 8
        y: 8
        width: 24
        height: 24
        radius: 12
        border.width: 1.5
        border.color: Theme.colors.onSurface
        color: root.selected ? Theme.colors.primary : Theme.withAlpha(root.scrim, 89)
        Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 160 } }
        AppIcon {
            objectName: "selectionCheck"
            anchors.centerIn: parent
            name: "check"
            size: 18
            color: Theme.colors.onPrimary
            opacity: root.selected ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 160 } }
        }
    }
}
