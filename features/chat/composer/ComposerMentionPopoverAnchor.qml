import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// Wraps the composer's text field and, while a mention is typed, shows the members in a
// pop-up 260 wide just above the typed "@". Typing goes on in the field: the pop-up
// takes no focus. Off while `active` is false (mobile-sized windows list the members in
// the composer instead).
Item {
    id: root

    property ChatComposerController controller: null
    //! The wrapped field, laid out again here to find the "@".
    property ComposerTextField field: null
    property bool active: true
    property bool open: false
    default property alias content: holder.data
    readonly property alias popup: popup

    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: parent.width
        height: childrenRect.height
    }

    ComposerMentionPlacement { id: placement }

    function follow() {
        const wanted = root.active && root.controller !== null && root.controller.hasMentionQuery
        if (wanted && !root.open && root.field !== null && root.field.width > 0) {
            root.open = true
            popup.open()
        } else if (!wanted && root.open) {
            root.open = false
            popup.close()
        }
    }
    onControllerChanged: follow()
    onActiveChanged: follow()
    Connections {
        target: root.controller
        function onMentionQueryChanged() { root.follow() }
    }

    //! The pop-up's top-left corner in the overlay; zero while nothing is laid out.
    function position() {
        const overlay = popup.parent
        if (!root.field || !overlay || root.field.width <= 0 || overlay.width <= 0 || !root.controller
                || !root.controller.hasMentionQuery)
            return Qt.point(0, 0)
        const c = root.controller
        const before = c.text.substring(0, Math.max(0, c.caret - c.mentionQuery.length - 1))
        const inField = placement.caretBeforeAt(before, root.field.area.font, root.field.lineHeight, root.field.width)
        // The field's text area carries the margins and scrolls inside the field.
        const at = overlay.mapFromItem(root.field.area, inField.x, inField.y)
        return placement.popupPosition(at, overlay.width, popup.height)
    }

    Popup {
        id: popup
        objectName: "mentionPopover"
        parent: Overlay.overlay
        readonly property point at: root.open ? root.position() : Qt.point(0, 0)
        x: at.x
        y: at.y
        margins: 8
        width: 260
        height: Math.min(220, list.implicitHeight)
        padding: 0
        modal: false
        focus: false
        closePolicy: Popup.CloseOnPressOutside
        background: null
        onClosed: root.open = false
        contentItem: ChatMentionList {
            id: list
            controller: root.open ? root.controller : null
            query: root.controller ? root.controller.mentionQuery : ""
            maxHeight: 180
        }
    }
}
