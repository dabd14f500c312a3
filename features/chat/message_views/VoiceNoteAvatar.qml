import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The sender's avatar beside a voice note, with a microphone badge on the side that faces
// the player: the end side for own messages, the start side for others.
Item {
    id: root

    required property string name
    required property bool isOwn
    property string imageUrl

    readonly property string shownName: Formats.capitalized(name)
    readonly property color nameColor: Formats.nameColor(shownName)
    readonly property bool rtl: Qt.application.layoutDirection === Qt.RightToLeft
    // Own messages put the player after the avatar; the badge points to it.
    readonly property bool badgeAtRight: isOwn !== rtl

    implicitWidth: 44
    implicitHeight: 44

    AppAvatar {
        name: root.shownName
        size: 44
        imageUrl: root.imageUrl
        backgroundColor: root.nameColor
        foregroundColor: Formats.luminance(root.nameColor) > 0.5 ? "#1E1E1E" : "white"
    }
    Rectangle {
        objectName: "voiceNoteBadge"
        width: 22
        height: 22
        radius: 11
        color: ChatStyleTokens.bubbleColor(root.isOwn)
        x: root.badgeAtRight ? root.width - width + 4 : -4
        y: root.height - height + 2
        AppIcon {
            anchors.centerIn: parent
            name: "mic"
            size: 16
            color: ChatStyleTokens.withAlpha(ChatStyleTokens.onBubbleColor(root.isOwn), 0.85)
        }
    }
}
