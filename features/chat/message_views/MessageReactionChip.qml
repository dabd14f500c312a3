import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The reaction chip under a bubble: the distinct keys and, from two reactions on, their
// number, on the bubble's colour with a border in the window's colour so that it looks cut
// out of the bubble's edge.
SmoothRect {
    id: root
    objectName: "messageReactionChip"

    required property string summary
    property bool isOwn: false
    property bool hovered: false
    readonly property color base: ChatStyleTokens.bubbleColor(isOwn)

    visible: summary.length > 0
    implicitWidth: label.implicitWidth + 16
    implicitHeight: 26
    radius: 14
    smoothing: 1.0
    color: hovered ? Qt.tint(base, ChatStyleTokens.withAlpha(ChatStyleTokens.onBubbleColor(isOwn), 0.08)) : base
    borderWidth: 1.5
    borderColor: ChatStyleTokens.windowBg

    AppText {
        id: label
        objectName: "reactionChipText"
        anchors.centerIn: parent
        text: root.summary
        font.pixelSize: 15
        color: ChatStyleTokens.onBubbleColor(root.isOwn)
    }
}
