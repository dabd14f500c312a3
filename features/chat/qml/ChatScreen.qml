import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The chat home at "/home/chat" and "/home/chat/:roomId": the skeleton while the list
// starts, the full-page welcome without a linked account, else the list beside the open
// room (wide) or the list with the room pushed over it as a page (narrow).
Item {
    id: root

    property var router: null
    property int branchIndex: -1
    property var shell: null

    readonly property var params: router ? router.params : ({})
    readonly property string roomId: params.roomId !== undefined ? params.roomId : ""
    readonly property string eventId: router && router.query.event !== undefined ? router.query.event : ""
    readonly property var extra: router ? router.extra : undefined
    // The window's width class; read on an item, which knows its window.
    readonly property bool narrowShell: Responsive.isMobile
    readonly property string sharedText: extra && extra.text !== undefined ? extra.text : ""
    // Stored-file maps to put into the composer beside the text.
    readonly property var sharedFiles: extra && extra.files !== undefined ? extra.files : []

    ChatScreenState {
        id: screen
        roomId: root.roomId
        listInitialized: rooms.initialized
        listFailed: rooms.failed
        accountCount: rooms.accountCount
        narrow: root.narrowShell
    }
    ChatRoomNamesModel { id: rooms }
    Component.onCompleted: rooms.start()
    Connections {
        target: root.router
        function onChanged() { screen.onLocationChanged(root.router.location) }
    }

    function openRoom(id) {
        if (root.router)
            root.router.go("/home/chat/" + encodeURIComponent(id))
    }
    function manageNetworks() {
        ChatSetupHost.openOnboarding("welcome_panel")
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(Theme.colors.surface.r, Theme.colors.surface.g, Theme.colors.surface.b, 0.4)
    }

    ChatSetupDialogs {
        objectName: "chatSetupDialogs"
    }
    ContactPickerPresenter {
        objectName: "contactPickerPresenter"
        narrow: root.narrowShell
    }

    ChatScreenSkeleton {
        objectName: "chatSkeleton"
        anchors.fill: parent
        visible: screen.body === ChatScreenState.Skeleton
        listWidth: screen.listWidth
        narrow: screen.narrow
    }

    ChatWelcomePanel {
        objectName: "chatFullWelcome"
        anchors.fill: parent
        visible: screen.body === ChatScreenState.Welcome
        fullscreen: true
        noNetwork: true
        actions: [{ label: qsTr("Connect WhatsApp"), onPressed: root.manageNetworks }]
    }

    Item {
        id: layout
        objectName: "chatLayout"
        anchors.fill: parent
        visible: screen.body === ChatScreenState.Layout

        ChatRoomListSlot {
            objectName: "chatListSlot"
            width: screen.narrow ? parent.width : screen.listWidth
            height: parent.height
            selectedRoomId: root.roomId
        }

        Rectangle {
            objectName: "chatWindowPanel"
            visible: !screen.narrow
            x: screen.listWidth
            y: 8
            width: parent.width - screen.listWidth - 8
            height: parent.height - 16
            radius: 12
            clip: true
            color: Theme.colors.surfaceContainerLowest
            Loader {
                anchors.fill: parent
                active: !screen.narrow && root.roomId.length > 0
                sourceComponent: ChatWindow {
                    roomId: root.roomId
                    initialEventId: root.eventId
                    sharedText: root.sharedText
                    sharedFiles: root.sharedFiles
                    shell: root.shell
                }
            }
            ChatWelcomePanel {
                objectName: "chatRightWelcome"
                anchors.fill: parent
                visible: root.roomId.length === 0
                actions: [{ label: qsTr("Manage networks"), onPressed: root.manageNetworks },
                          { label: qsTr("Start chat"), onPressed: function () { ContactPickerModal.openFrom("empty_chat_panel") } }]
            }
        }

        MouseArea {
            objectName: "chatDivider"
            visible: !screen.narrow
            x: screen.listWidth - 4
            width: 8
            height: parent.height
            cursorShape: Qt.SizeHorCursor
            property real lastX: 0
            onPressed: mouse => lastX = mapToItem(null, mouse.x, 0).x
            onPositionChanged: mouse => {
                const sceneX = mapToItem(null, mouse.x, 0).x
                screen.dragDivider(sceneX - lastX)
                lastX = sceneX
            }
        }

        // The room pushed over the list on the narrow shell; gone when the route leaves
        // the chat sections or the shell widens.
        Loader {
            objectName: "chatRoomPage"
            anchors.fill: parent
            active: screen.showsRoomPage
            sourceComponent: Rectangle {
                objectName: "chatRoomPageContent"
                color: Theme.colors.surface
                ChatWindow {
                    anchors.fill: parent
                    roomId: root.roomId
                    initialEventId: root.eventId
                    sharedText: root.sharedText
                    sharedFiles: root.sharedFiles
                    asPage: true
                    shell: root.shell
                    onBack: if (root.router) root.router.go(screen.poppedLocation())
                }
            }
        }
    }
}
