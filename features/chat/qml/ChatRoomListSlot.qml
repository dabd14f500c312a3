import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// The chat list's place in the chat home. Until the chat list arrives a plain list of the
// visible rooms stands in: a tap opens the room's route.
Item {
    id: root

    required property ChatRoomNamesModel rooms
    property string selectedRoomId
    signal roomChosen(string roomId)

    ListView {
        objectName: "chatListStandIn"
        anchors.fill: parent
        clip: true
        model: root.rooms
        delegate: ItemDelegate {
            required property string roomId
            required property string name
            required property int unread
            width: ListView.view.width
            height: 78
            highlighted: roomId === root.selectedRoomId
            text: unread > 0 ? name + "  (" + unread + ")" : name
            onClicked: root.roomChosen(roomId)
        }
    }
}
