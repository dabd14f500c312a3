import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The row at the top of the input box that says what the next message is about: the open
// collection and record, the chats marker, then the open chat (which cannot be removed) and
// the chats attached as context. It scrolls sideways, also with a vertical wheel.
Flickable {
    id: root

    //! varnelPageChip values, the collection first.
    property var pages: []
    //! varnelChatChip values, the open chat first.
    property var chats: []
    //! Called with a chat's room id when its remove control is pressed.
    property var removeHandler: null
    property var texts: null

    objectName: "varnelContextChats"
    implicitHeight: 28
    contentWidth: row.implicitWidth
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: row
        spacing: 6
        Repeater {
            model: root.pages
            VarnelContextPageChip {
                required property var modelData
                icon: modelData.icon
                label: modelData.label
            }
        }
        AppIcon {
            objectName: "varnelContextChatsMarker"
            visible: root.chats.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: "forum"
            size: 14
            color: Theme.colors.onSurfaceVariant
        }
        Repeater {
            model: root.chats
            VarnelContextChatChip {
                required property var modelData
                chip: modelData
                texts: root.texts
                removeHandler: modelData.removable && root.removeHandler
                               ? function () { root.removeHandler(modelData.roomId) } : null
            }
        }
    }

    // A vertical wheel moves the row sideways at once.
    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: function (event) {
            const dy = event.angleDelta.y !== 0 ? -event.angleDelta.y / 8 : -event.pixelDelta.y
            if (dy === 0)
                return
            root.contentX = Math.max(0, Math.min(root.contentX + dy, Math.max(0, root.contentWidth - root.width)))
        }
    }
}
