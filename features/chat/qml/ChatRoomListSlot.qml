import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The chat list's place in the chat home: the list with a controller of its own, started
// when it is shown and disposed with it. A tap opens the room's route through the
// controller.
Item {
    id: root

    property string selectedRoomId
    readonly property alias controller: listController

    ChatListController {
        id: listController
        Component.onCompleted: start()
        Component.onDestruction: dispose()
    }

    ChatList {
        objectName: "chatList"
        anchors.fill: parent
        controller: listController
        selectedRoomId: root.selectedRoomId
        encryptionBanner: Component { ChatEncryptionBanner {} }
    }
}
