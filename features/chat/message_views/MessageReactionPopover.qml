import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// The quick reaction bar on its own, in a pill-shaped popover at a point: what the message
// actions menu and the media viewer show to react to one message. Choosing an emoji closes
// the popover and emits `chosen(emoji)`; sending the reaction is the caller's, which knows
// whether its view is still there.
Item {
    id: root
    objectName: "messageReactionPopover"

    //! The message the reaction is for, and its chat window (ChatWindowState), for the
    //! caller that sends the reaction on `chosen`.
    property string eventId
    property var chatWindow: null
    //! The user's own reaction keys on the message, tinted in the bar.
    property var ownKeys: []
    readonly property bool isOpen: popover.isOpen

    signal chosen(string emoji)

    //! Opens the popover with its top-left corner at \a anchorInParent of \a parentItem.
    function openAt(parentItem, anchorInParent) {
        const overlay = Overlay.overlay
        if (!overlay || !parentItem)
            return
        const at = parentItem.mapToItem(overlay, anchorInParent.x, anchorInParent.y)
        popover.position = { left: at.x, top: at.y, right: overlay.width - at.x, bottom: overlay.height - at.y }
        popover.open().then(emoji => {
            if (emoji !== undefined)
                root.chosen(emoji)
        })
    }
    function close() { popover.dismiss() }

    AppPopover {
        id: popover
        objectName: "reactionPopover"
        radius: 999
        backgroundColor: Theme.colors.surfaceContainer.valid ? Theme.colors.surfaceContainer : Theme.colors.surface
        contentComponent: Component {
            MessageReactionBar {
                property var popover
                ownKeys: root.ownKeys
                emojiSize: 20
                insetStart: 6
                insetTop: 6
                insetEnd: 6
                insetBottom: 6
                onSelected: emoji => { if (popover) popover.done(emoji) }
            }
        }
    }
}
