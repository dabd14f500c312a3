pragma Singleton
import QtQuick

// The one way to open the seen-by list of a message:
//   MessageInfoScreen.open(parentItem, roomId, eventId, globalPosition)
// parentItem is any item of the window (it parents the opening while it is shown);
// globalPosition (screen coordinates, optional) is where the popover points on a wide
// window. Narrow windows get a bottom sheet. Returns the opening, whose `closed` signal
// fires when it goes away.
QtObject {
    id: root

    // Made by its file name: naming the type here would tie this singleton and the
    // module's other types into a cycle.
    property Component hostComponent: Qt.createComponent(Qt.resolvedUrl("MessageInfoHost.qml"))

    function open(parentItem, roomId, eventId, globalPosition) {
        if (!parentItem || !roomId || !eventId)
            return null
        let anchor = parentItem.mapToItem(null, parentItem.width / 2, parentItem.height / 2)
        if (globalPosition !== undefined) {
            const local = parentItem.mapFromGlobal(globalPosition.x, globalPosition.y)
            anchor = parentItem.mapToItem(null, local.x, local.y)
        }
        const host = hostComponent.createObject(parentItem, { roomId: roomId, eventId: eventId, anchor: anchor })
        if (host)
            host.show()
        return host
    }
}
