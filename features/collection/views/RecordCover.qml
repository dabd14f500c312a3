import QtQuick
import Pellum.Ui
import Pellum.Features.Collection

// A record's cover (a RecordCoverInfo): the picture scaled to cover the box, else the
// plain box with the file kind's icon in the centre, else the plain box. With a radius
// the picture is clipped to rounded corners.
Item {
    id: root

    property var cover: null
    property real iconSize: 32
    property real radius: 0
    readonly property bool hasPicture: !!cover && cover.picture.length > 0
    readonly property alias pictureStatus: picture.status

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Theme.colors.surfaceContainerHighest
    }
    AppIcon {
        objectName: "coverIcon"
        anchors.centerIn: parent
        visible: !root.hasPicture && !!root.cover && root.cover.glyph.length > 0
        name: root.cover ? root.cover.glyph : ""
        size: root.iconSize
        color: Theme.colors.onSurfaceVariant
    }
    ClipSmoothRect {
        anchors.fill: parent
        visible: root.hasPicture
        radius: root.radius
        Image {
            id: picture
            objectName: "coverPicture"
            anchors.fill: parent
            source: root.hasPicture ? root.cover.picture : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            // Decoded at about the size shown (in steps, so a resize does not decode anew).
            sourceSize: Qt.size(Math.ceil(root.width / 64) * 64, Math.ceil(root.height / 64) * 64)
        }
    }
}
