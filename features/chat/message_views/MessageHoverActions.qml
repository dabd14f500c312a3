import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// The strip of small round buttons beside a hovered bubble: ask the assistant, react,
// reply and more actions, each as the message's actions allow (more always). While hidden
// it keeps its place, 26 × 26 for each button, so that the bubble never moves. React opens
// the quick reaction bar in a popover under the strip; the choice goes to the chat window,
// which toggles the reaction.
Item {
    id: root
    objectName: "messageHoverActions"

    required property var message
    property bool shown: false
    property var chatWindow: null

    signal reply()
    // \a globalPosition: the strip's bottom-left corner, in screen coordinates.
    signal moreActions(point globalPosition)

    readonly property var buttons: message.hoverButtons
    implicitWidth: buttons.length * 26
    implicitHeight: 26

    component HoverButton: Item {
        id: hb
        property string icon
        property string tooltip
        signal tapped()
        width: 26
        height: 26
        Rectangle {
            anchors.fill: parent
            radius: 13
            color: hbHover.hovered ? Theme.withAlpha(Theme.colors.onSurface, 25) : Theme.withAlpha(Theme.colors.onSurface, 10)
        }
        AppIcon { anchors.centerIn: parent; name: hb.icon; size: 16; color: Theme.colors.onSurfaceVariant }
        HoverHandler { id: hbHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: hb.tapped() }
        ToolTip.visible: hbHover.hovered
        ToolTip.text: hb.tooltip
        Accessible.role: Accessible.Button
        Accessible.name: hb.tooltip
        Accessible.onPressAction: hb.tapped()
        ToolTip.delay: 600
    }

    Row {
        id: strip
        objectName: "hoverStrip"
        visible: root.shown
        Repeater {
            model: root.buttons
            delegate: HoverButton {
                id: hoverButton
                required property string modelData
                objectName: "hoverButton_" + modelData
                icon: modelData === "askAi" ? "auto_awesome" : modelData === "react" ? "add_reaction"
                      : modelData === "reply" ? "reply" : "more_horiz"
                tooltip: ChatTexts.t(modelData === "askAi" ? "chat.ask_ai" : modelData === "react" ? "chat.react"
                                     : modelData === "reply" ? "chat.reply" : "chat.more_actions")
                onTapped: root.press(modelData, hoverButton)
            }
        }
    }

    function press(button, item) {
        if (button === "askAi") {
            if (root.chatWindow)
                root.chatWindow.askAssistant(root.message.eventIds)
        } else if (button === "react") {
            openReactionBar()
        } else if (button === "reply") {
            root.reply()
        } else {
            // The menu opens under the strip's bottom-left corner.
            root.moreActions(strip.mapToGlobal(0, strip.height))
        }
    }

    function openReactionBar() {
        const overlay = Overlay.overlay
        if (!overlay || !root.Window.window || strip.width <= 0)
            return
        const corner = strip.mapToItem(overlay, 0, strip.height)
        reactionPopover.position = { left: corner.x, top: corner.y, right: overlay.width - corner.x, bottom: overlay.height - corner.y }
        reactionPopover.open().then(emoji => {
            if (emoji !== undefined && root.chatWindow)
                root.chatWindow.react(root.message.eventId, emoji)
        })
    }

    AppPopover {
        id: reactionPopover
        objectName: "reactionBarPopover"
        radius: 24
        contentComponent: Component {
            MessageReactionBar {
                property var popover
                ownKeys: root.message.ownReactionKeys
                emojiSize: 20
                onSelected: emoji => { if (popover) popover.done(emoji) }
            }
        }
    }
}
