import QtQuick
import Pellum.Ui

// A person's or room's avatar: the remote picture when `imageUrl` is set, else (and while
// it loads or when it fails) the initials of `name`. `imageHeaders` are sent only to the
// homeserver's and the backend's own origins.
Item {
    id: root

    required property string name
    property real size: 32
    property string imageUrl
    property var imageHeaders: ({})
    property var backgroundColor: undefined
    property var foregroundColor: undefined
    property var borderColor: undefined
    property real borderWidth: 0
    // "circle"; "roundedSquare" (corner radius 8) and "square" are also drawn.
    property string shape: "circle"

    readonly property bool hasImage: imageUrl.trim().length > 0
    readonly property string initials: Formats.initials(name)
    readonly property bool showsInitials: !hasImage || picture.status !== AvatarImage.Ready
    readonly property color fillColor: backgroundColor !== undefined ? backgroundColor : Theme.colors.primaryContainer
    readonly property color textColor: foregroundColor !== undefined ? foregroundColor : Theme.colors.primary
    readonly property real cornerRadius: shape === "circle" ? size / 2 : shape === "roundedSquare" ? 8 : 0

    Accessible.role: Accessible.Graphic
    Accessible.name: name

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        id: surface
        anchors.fill: parent
        radius: root.cornerRadius
        antialiasing: true
        color: root.hasImage ? "transparent" : root.fillColor
        Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 200 } }
        Behavior on radius { NumberAnimation { duration: 200 } }

        Rectangle {
            anchors.fill: parent
            visible: root.showsInitials
            radius: root.cornerRadius
            antialiasing: true
            color: root.fillColor
            Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 200 } }

            Text {
                anchors.centerIn: parent
                Accessible.ignored: true
                text: root.initials
                color: root.textColor
                font.family: Theme.typography.bodyMedium.font.family
                font.pixelSize: Math.max(1, root.size * 0.35)
                font.weight: 700
            }
        }

        AvatarImage {
            id: picture
            anchors.fill: parent
            visible: root.hasImage && status === AvatarImage.Ready
            source: root.hasImage ? root.imageUrl.trim() : ""
            headers: root.imageHeaders
            circular: root.shape === "circle"
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: root.borderWidth > 0
        radius: root.cornerRadius
        antialiasing: true
        color: "transparent"
        border.width: root.borderWidth
        border.color: root.borderColor !== undefined ? root.borderColor : Theme.colors.primary
    }
}
