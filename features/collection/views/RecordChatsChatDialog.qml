import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat
import Pellum.Features.Collection

// A chat opened from a record at one of its messages: a dialog at most 680 wide and
// min(0.9 of the height, 720) high over a dim barrier, or a sheet over the whole window on
// the narrow shell.
Item {
    id: root

    property bool narrow: Responsive.isMobile
    property string roomId
    property string eventId

    function open(roomId, eventId) {
        root.roomId = roomId
        root.eventId = eventId
        if (root.narrow)
            sheet.open()
        else
            dialog.open()
    }

    Popup {
        id: dialog
        objectName: "recordChatsChatDialog"
        parent: Overlay.overlay
        modal: true
        focus: true
        dim: true
        padding: 0
        readonly property real areaWidth: parent ? parent.width : 0
        readonly property real areaHeight: parent ? parent.height : 0
        width: Math.max(Math.max(0, Math.min(areaWidth - 48, 320)), Math.min(680, areaWidth - 48))
        height: Math.min(areaHeight * 0.9, 720, areaHeight - 48)
        x: (areaWidth - width) / 2
        y: (areaHeight - height) / 2
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }
        background: SmoothRect {
            radius: 16
            smoothing: 0.6
            color: Theme.colors.surfaceContainerLow
            borderWidth: 0.6
            borderColor: Theme.colors.outlineVariant
        }
        contentItem: Item {
            clip: true
            Loader {
                anchors.fill: parent
                active: dialog.visible
                sourceComponent: ChatWindow {
                    objectName: "recordChatsChatWindow"
                    roomId: root.roomId
                    initialEventId: root.eventId
                    asPage: true
                    onBack: dialog.close()
                }
            }
        }
    }

    Popup {
        id: sheet
        objectName: "recordChatsChatSheet"
        parent: Overlay.overlay
        modal: true
        focus: true
        padding: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        background: Rectangle { color: Theme.colors.surface }
        contentItem: Loader {
            active: sheet.visible
            sourceComponent: ChatWindow {
                objectName: "recordChatsChatWindow"
                roomId: root.roomId
                initialEventId: root.eventId
                asPage: true
                onBack: sheet.close()
            }
        }
    }
}
