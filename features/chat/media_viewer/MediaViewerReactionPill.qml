import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The reactions of the viewer's current item as one rounded pill over the pictures; a tap
// lists who reacted. `actions` is the viewer's MediaViewerActions.
MessageReactionSnippet {
    id: root

    required property var actions
    objectName: "reaction-pill-" + actions.pillEventId

    reactions: actions.pillReactions
    summary: actions.pillText
    isOwn: actions.pillOwn
    leftPadding: 0
    topPadding: 0
    visible: actions.pillShown
    chip: Component {
        Item {
            objectName: "reactionPillChip"
            implicitWidth: label.implicitWidth + 32
            implicitHeight: label.implicitHeight + 24
            AppDropShadow {
                anchors.fill: pill
                source: pill
                color: Theme.withAlpha(Theme.colors.scrim.a > 0 ? Theme.colors.scrim : "black", 61)
                verticalOffset: 3
                radius: 12
                samples: 25
                transparentBorder: true
            }
            Rectangle {
                id: pill
                anchors.fill: parent
                radius: height / 2
                color: Theme.colors.surface
                AppText {
                    id: label
                    objectName: "reactionPillText"
                    anchors.centerIn: parent
                    text: root.summary
                    textStyle: Theme.typography.titleMedium
                    color: Theme.colors.onSurface
                }
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
}
