import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant

// A page with the assistant's chat as a sheet over it: on the narrow shell, while the
// assistant is shown and the app's location is this page's own (`collectionId` with
// exactly `recordId`, or the collections page without a collection id), the chat lies over
// the content as a sheet the user drags; dragging it away or its close button hides the
// assistant. While the page could show the sheet, the shell keeps its docked panel away.
// The content is always the page's own. A page outside any window claims no sheet.
Item {
    id: root

    //! The app shell's state (location and aiVisible, told by its `changed`; toggleAi,
    //! setAiSheetPortal).
    property var shell: null
    //! The assistant view's host.
    property var host: null
    //! Where the sheet header's drafts action goes.
    property var router: null
    //! The autopilot's host, whose status pill the sheet header shows.
    property var autopilotHost: null
    //! The collections' feature host, for the chat's record and collection panes.
    property var collectionHost: null
    //! The chat page's open room: the page owns that chat's assistant.
    property string roomId: ""
    property string collectionId: ""
    property string recordId: ""
    property bool narrow: Responsive.isMobile
    default property alias content: contentHolder.data
    readonly property bool sheetShown: portal.sheetShown
    // A page taken out of the window (a pushed page as it closes) holds no sheet, so the
    // shell may dock the assistant again at once.
    readonly property bool inWindow: root.Window.window !== null

    AssistantSheetPortalState {
        id: portal
        roomId: root.roomId
        collectionId: root.collectionId
        recordId: root.recordId
        narrow: root.narrow && root.inWindow
    }
    // The shell's location and switch are taken when the shell tells of a change rather
    // than bound: telling the shell about this sheet changes the shell, which a binding
    // being written would take as a loop.
    function readShell() {
        portal.location = root.shell ? root.shell.location : ""
        portal.assistantVisible = !!root.shell && root.shell.aiVisible
    }
    Connections {
        target: root.shell
        function onChanged() { root.readShell() }
    }

    function hideAssistant() {
        if (root.shell && root.shell.aiVisible)
            root.shell.toggleAi()
    }

    // Told before the assistant is shown, so the shell's docked panel never slides in first.
    readonly property bool active: portal.active
    onActiveChanged: if (root.shell) root.shell.setAiSheetPortal(root, root.active)
    onShellChanged: {
        readShell()
        if (root.shell)
            root.shell.setAiSheetPortal(root, root.active)
    }
    Component.onCompleted: {
        readShell()
        if (root.shell)
            root.shell.setAiSheetPortal(root, root.active)
    }

    Item {
        id: contentHolder
        anchors.fill: parent
    }

    Loader {
        id: sheetLoader
        anchors.fill: parent
        z: 1
        active: root.sheetShown
        sourceComponent: AppDraggableSheet {
            id: sheet
            objectName: "assistantSheet"
            initialSize: 0.6
            minSize: 0.2
            maxSize: 0.92
            snap: true
            snapSizes: [0.6]
            // Dragged down to its least size, it goes and the assistant is switched off.
            closeOnMinExtent: true
            onDismissRequested: root.hideAssistant()
            // The views inside find the sheet: the screen hands its transcript to the sheet's
            // drag, links and the send control hide the sheet before they lead away.
            SheetScrollScope.sheet: sheet
            SheetScrollScope.onHideRequested: root.hideAssistant()
            // The sheet's own header: close, and the header actions, whose drafts action
            // hides the sheet before it leaves the page.
            header: Item {
                objectName: "assistantSheetHeader"
                width: parent ? parent.width : 0
                height: 40
                AppIconButton {
                    objectName: "assistantSheetClose"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "close"
                    tooltip: root.host ? root.host.t("common.close") : ""
                    pressHandler: function () { root.hideAssistant() }
                }
                VarnelHeaderActions {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    host: root.host
                    autopilotHost: root.autopilotHost
                    onDraftsRequested: {
                        root.hideAssistant()
                        if (root.router)
                            root.router.go("/home/autopilot?tab=drafts&entry=ask_ai")
                    }
                    VarnelFillElsewherePill { host: root.host; size: 32 }
                }
            }
            VarnelChat {
                objectName: "assistantSheetView"
                anchors.fill: parent
                mode: "sheet"
                host: root.host
                collectionHost: root.collectionHost
                autopilotHost: root.autopilotHost
                shell: root.shell
                router: root.router
                closeHandler: function () { root.hideAssistant() }
            }
        }
    }
}
