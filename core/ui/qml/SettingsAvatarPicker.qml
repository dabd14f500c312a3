import QtQuick
import Pellum.Ui

// A circular, tappable picture: the picked image cropped to the circle when there is one,
// else the avatar of the image address with the name's initials ("?" without a name),
// with an edit badge on its bottom-end edge.
Item {
    id: root

    property string name
    //! The local path of an image picked but not saved yet.
    property string pickedImagePath
    property string imageUrl
    property real size: 64
    property var tapHandler: null

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Button
    Accessible.name: "Change picture"
    Accessible.onPressAction: if (typeof root.tapHandler === "function") root.tapHandler()

    AppAvatar {
        anchors.fill: parent
        visible: root.pickedImagePath.length === 0
        size: root.size
        name: root.name.trim().length > 0 ? root.name : "?"
        imageUrl: root.imageUrl
    }
    ClipSmoothRect {
        anchors.fill: parent
        visible: root.pickedImagePath.length > 0
        radius: root.size / 2
        smoothing: 0
        Image {
            anchors.fill: parent
            source: root.pickedImagePath.length > 0 ? "file://" + root.pickedImagePath : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
    }
    Rectangle {
        objectName: "settingsAvatarBadge"
        width: 18
        height: 18
        radius: 9
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: Theme.colors.surface
        border.width: 1
        border.color: Theme.colors.outlineVariant
        AppIcon {
            anchors.centerIn: parent
            name: "edit"
            size: 10
            color: Theme.colors.primary
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof root.tapHandler === "function") root.tapHandler()
    }
}
