import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The chat list with a controller of its own, started when it is shown and disposed with
// it, for a host that does not share a controller between layouts.
Rectangle {
    id: root

    readonly property alias controller: listController
    color: Theme.colors.pageBackground

    ChatListController {
        id: listController
        Component.onCompleted: start()
        Component.onDestruction: dispose()
    }

    ChatList {
        objectName: "chatList"
        anchors.fill: parent
        controller: listController
    }
}
