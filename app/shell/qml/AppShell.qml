import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.App.Shell

// The desktop shell around the signed-in screens: the five branches (each kept alive
// once visited), the sidebar, the assistant panel, the home shortcuts and the overlay
// that shows device approvals and invitations.
Item {
    id: root

    property var router: null
    //! Draws one branch's page; given `branchIndex` and `router` (the shell's route).
    property Component branchPage: null
    //! The assistant's content in the side panel.
    property Component assistantContent: null

    readonly property AppShellState shellState: shellState
    readonly property AccountMenuModel accountMenu: accountMenuModel
    readonly property ShellOverlay overlay: overlay
    readonly property Item pageLayer: pageLayer

    AppShellState {
        id: shellState
        router: root.router
    }
    ShellOverlay {
        id: overlay
        router: root.router
    }
    AccountMenuModel {
        id: accountMenuModel
        shell: shellState
    }

    // What the branch pages read of the router: the shell's own page, kept as it was while
    // a window (the settings) is pushed over the shell, so that the pages under it keep
    // their state. Navigation goes to the router itself.
    QtObject {
        id: shellRoute
        objectName: "shellRoute"
        signal changed()
        property string location
        property string route
        readonly property string page: "shell"
        property int branch: -1
        property var params: ({})
        property var query: ({})
        property var extra
        function canPop() { return !!root.router && root.router.canPop() }
        function pop() { if (root.router) root.router.pop() }
        function popOrGo(fallback) { if (root.router) root.router.popOrGo(fallback) }
        function go(location) { if (root.router) root.router.go(location) }
        function goWith(location, extra) { if (root.router) root.router.goWith(location, extra) }
        function push(location, extra) { if (root.router) root.router.push(location, extra) }
        function read() {
            if (!root.router || root.router.page !== "shell")
                return
            location = root.router.location
            route = root.router.route
            branch = root.router.branch
            params = root.router.params
            query = root.router.query
            extra = root.router.extra
            changed()
        }
    }
    Connections {
        target: root.router
        function onChanged() { shellRoute.read() }
    }
    onRouterChanged: shellRoute.read()

    Component.onCompleted: {
        shellRoute.read()
        shellState.start()
        Qt.callLater(overlay.start)
    }

    // Home shortcuts: only while the shell is on screen.
    Instantiator {
        model: ShellKeybindings.homeTable()
        delegate: Shortcut {
            required property var modelData
            sequence: modelData.sequence
            enabled: root.visible
            context: Qt.WindowShortcut
            onActivated: ShellKeybindings.run(modelData.action)
        }
    }

    // A workspace switch whose send left records or decisions behind asks first; \a asker
    // has unsentCount and answerUnsent.
    function askUnsent(asker) {
        if (!asker || asker.unsentCount <= 0)
            return
        AppDialog.showConfirmationDialog(root, {
            title: ShellTexts.t("settings.unsent.title"),
            message: ShellTexts.t("settings.unsent.message", String(asker.unsentCount)),
            confirmButtonText: ShellTexts.t("settings.unsent.leave_workspace"),
            cancelButtonText: ShellTexts.t("settings.unsent.stay"),
            isDestructive: true
        }).then(function (answer) { if (asker) asker.answerUnsent(answer === true) })
    }

    Connections {
        target: accountMenuModel
        function onUnsentChanged() { root.askUnsent(accountMenuModel) }
    }

    // The switch to a workspace just joined through the invitation modal.
    Connections {
        target: overlay.inviteModal
        ignoreUnknownSignals: true
        function onUnsentChanged() { root.askUnsent(overlay.inviteModal) }
    }

    Connections {
        target: overlay
        function onDeviceConnected() {
            Snackbars.showSuccess(ShellTexts.t("chat_config.toast_connected"), Snackbars.Bottom)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.pageBackground
    }

    // The sidebar comes first among the shell's children, so that Tab reads the window as a
    // sighted user does: the sidebar, then the page's header and its content. It is drawn
    // over the page and the assistant panel, under the pushed pages.
    ShellSidebar {
        z: 1
        anchors.fill: parent
        shell: shellState
        menuModel: accountMenuModel
    }

    // The page: squeezed, never covered, by the docked sidebar and the assistant panel.
    Item {
        id: content
        objectName: "shellContent"
        anchors.fill: parent
        anchors.leftMargin: shellState.contentSidebarInset
        anchors.rightMargin: shellState.aiDocked ? shellState.aiPanelWidth : 0
        Behavior on anchors.leftMargin {
            NumberAnimation { duration: shellState.isResizing ? 0 : 200; easing.type: Easing.InOutQuad }
        }
        Behavior on anchors.rightMargin {
            NumberAnimation { duration: shellState.isResizing ? 0 : 200; easing.type: Easing.InOutQuad }
        }

        StackLayout {
            anchors.fill: parent
            currentIndex: Math.max(0, shellState.branch)
            Repeater {
                model: 5
                Loader {
                    required property int index
                    readonly property bool shown: shellState.branch === index
                    property bool visited: false
                    onShownChanged: if (shown) visited = true
                    Component.onCompleted: if (shown) visited = true
                    active: shown || visited
                    sourceComponent: root.branchPage
                    onLoaded: {
                        item.branchIndex = index
                        item.router = shellRoute
                        if (item.hasOwnProperty("shell"))
                            item.shell = root.shellState
                        if (item.hasOwnProperty("pageLayer"))
                            item.pageLayer = pageLayer
                    }
                }
            }
        }
    }

    AssistantPanel {
        anchors.fill: parent
        shell: shellState
        content: root.assistantContent
    }

    // The pages and sheets the narrow shell pushes over everything above.
    ShellPageLayer {
        id: pageLayer
        z: 2
        anchors.fill: parent
    }

    InviteReceivedModal {
        model: overlay.inviteModal
    }
}
