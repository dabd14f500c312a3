import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Pellum.Ui
import Pellum.App.Shell
import Pellum.Features.AppUpdate
import Pellum.Features.Autopilot
import Pellum.Features.Collection
import Pellum.Features.Search

// The root view: every page is a route of the router; the window service sizes and
// shows the window once the essential services are up.
Window {
    id: root

    readonly property var router: typeof appRouter !== "undefined" ? appRouter : null
    readonly property string page: router ? router.page : "splash"
    readonly property var updates: typeof appUpdate !== "undefined" ? appUpdate : null
    property bool shellVisited: false
    // Set once the window has presented its first frame (the splash draws nothing before; see
    // SplashPage). Frames are swapped on the render thread; the handler runs here, queued.
    property bool presented: false
    Connections {
        target: root
        enabled: !root.presented
        function onFrameSwapped() { root.presented = true }
    }

    // The shell lives while a home route is shown or the settings are pushed over it;
    // going to any other page (sign-in, set-up, splash) removes it, so the next shell
    // starts afresh.
    onPageChanged: {
        if (page === "shell")
            shellVisited = true
        else if (page !== "settings")
            shellVisited = false
    }

    // A dialog, sheet or menu that closes gives the keyboard focus back to where it was.
    PopupFocusReturn { window: root }

    // The create-collection dialog, opened by the collection screens and the sidebar.
    CreateCollectionDialogHost {
        host: typeof appCollections !== "undefined" ? appCollections : null
    }

    // The global search, opened by Ctrl+K, the sidebar and the chat and collection lists.
    GlobalSearchHost {
        opener: typeof appSearch !== "undefined" ? appSearch : null
    }

    // The application's shortcuts, on every screen.
    Instantiator {
        model: ShellKeybindings.appTable()
        delegate: Shortcut {
            required property var modelData
            sequence: modelData.sequence
            context: Qt.ApplicationShortcut
            onActivated: ShellKeybindings.run(modelData.action)
        }
    }

    // Each page is read from its file the first time it is shown, so the start-up loads
    // the splash (and then the sign-in screen) alone, not every screen of the program.
    readonly property var pageFiles: ({
        "splash": "qrc:/qt/qml/Pellum/App/SplashPage.qml",
        "notFound": "qrc:/qt/qml/Pellum/Ui/PageNotFoundPage.qml",
        "login": "qrc:/qt/qml/Pellum/Features/Auth/LoginPage.qml",
        "loginOtp": "qrc:/qt/qml/Pellum/Features/Auth/OtpVerificationPage.qml",
        "setupCreateUser": "qrc:/qt/qml/Pellum/Features/Onboarding/CompleteProfilePage.qml",
        "setupCreateOrganization": "qrc:/qt/qml/Pellum/Features/Onboarding/CreateOrganizationPage.qml",
        "updateRequired": "qrc:/qt/qml/Pellum/Features/AppUpdate/UpdateRequiredPage.qml",
        "placeholder": "qrc:/qt/qml/Pellum/App/PlaceholderPage.qml",
        "shell": "qrc:/qt/qml/Pellum/App/Shell/AppShell.qml",
        "settings": "qrc:/qt/qml/Pellum/Features/Settings/SettingsScreen.qml"
    })

    // The kind of page that draws a router page; the shell and the settings window over it
    // are drawn by their own loaders.
    function kindOf(page) {
        if (page === "shell" || page === "settings")
            return ""
        return pageFiles[page] !== undefined ? page : "placeholder"
    }

    function otpAddress() {
        return router ? (router.query.email || router.query.phone || "") : ""
    }

    function inputsOf(kind) {
        switch (kind) {
        case "splash": return { router: root.router, windowPresented: root.presented }
        case "placeholder": return { router: root.router }
        case "updateRequired": return { controller: root.updates }
        case "loginOtp": return { navigator: root.router, email: root.otpAddress() }
        default: return { navigator: root.router }
        }
    }

    // The router's pages are drawn by two loaders: the page shown (`topPage`) and, while the
    // splash lets the brand settle before it leaves, the page it leaves for, made under it
    // (`nextPage`). Made and drawn once behind the splash, the page is ready when the
    // navigation comes: its first frame is not the one that builds it.
    property bool pageAFront: true
    readonly property Loader topPage: pageAFront ? pageA : pageB
    readonly property Loader nextPage: pageAFront ? pageB : pageA

    function prepareFor(route) {
        const next = router ? kindOf(router.pageAt(route)) : ""
        // The shell and the settings are drawn by their own loaders.
        if (next.length > 0 && next !== "splash")
            nextPage.show(next)
    }
    Connections {
        target: root.topPage.item
        ignoreUnknownSignals: true
        function onLeavingFor(route) { root.prepareFor(route) }
    }

    // Each showing of the splash is a fresh page (and a fresh start-up run); other pages
    // are replaced when the page kind changes and read the router's inputs otherwise.
    Connections {
        target: root.router
        function onChanged() {
            const next = root.kindOf(root.page)
            const leaving = root.topPage
            if (next !== "splash" && next === leaving.kind)
                return
            // The brand flies from the splash to its place on the sign-in screen.
            const brandFlies = leaving.kind === "splash" && next === "login"
            if (brandFlies)
                brandHero.capture(leaving.item)
            const made = next.length > 0 && next !== "splash" && root.nextPage.kind === next
                         && root.nextPage.status === Loader.Ready
            if (made) {
                root.pageAFront = !root.pageAFront
                leaving.show("")
            } else {
                root.nextPage.show("")
                leaving.show(next)
            }
            if (brandFlies)
                brandHero.fly(root.topPage.item, made)
        }
    }

    component PageLoader: Loader {
        readonly property bool front: root.topPage === this
        objectName: front ? "topPage" : "nextPage"
        anchors.fill: parent
        visible: root.page !== "shell" && root.page !== "settings" && kind.length > 0
        // Under every other layer of the window while it waits behind the splash.
        z: front ? 0 : -1

        property string kind: ""

        function show(next) {
            kind = next
            source = ""
            if (next.length > 0)
                setSource(root.pageFiles[next], root.inputsOf(next))
        }
        onLoaded: {
            // The code screen follows the address it was reached with.
            if (kind === "loginOtp")
                item.email = Qt.binding(() => root.otpAddress())
            else if (kind === "splash" && !root.presented)
                item.windowPresented = Qt.binding(() => root.presented)
            // The front page is alone in the window (only the splash has one under it), so
            // a page that can leave its background to the window does while it is in front.
            if (item.windowDrawsBackground !== undefined)
                item.windowDrawsBackground = Qt.binding(() => front)
            // Start-up may have been over when the splash was made: it leaves at once.
            if (kind === "splash" && item.leaving)
                root.prepareFor(item.target)
        }
    }

    title: "Pellum"
    width: 800
    height: 600
    visible: false
    // A page alone in the window may leave its background to the window (see PageLoader).
    color: topPage.item && topPage.item.windowColor !== undefined ? topPage.item.windowColor
                                                                   : Theme.colors.pageBackground

    FocusScope {
        anchors.fill: parent
        focus: true

        PageLoader {
            id: pageA
            Component.onCompleted: show("splash")
        }
        PageLoader { id: pageB }
        // Nothing reaches the page made under the splash but the keys its fields take.
        MouseArea {
            anchors.fill: parent
            z: -0.5
            visible: root.nextPage.kind.length > 0
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: function (wheel) { wheel.accepted = true }
        }

        // The desktop shell: one page per branch, each kept alive once visited.
        Loader {
            id: shell
            objectName: "shell"
            anchors.fill: parent
            visible: root.page === "shell" || root.page === "settings"
            // The shell offers a newer version once it is first shown (once a run).
            onLoaded: if (root.updates) root.updates.promptIfAvailable()
        }
        // Set here rather than bound: a loader given its source with inputs loads it at once.
        Connections {
            target: root
            function onShellVisitedChanged() {
                if (root.shellVisited)
                    shell.setSource(root.pageFiles.shell, { router: root.router,
                                                           branchPage: root.shellComponent("branchPage"),
                                                           assistantContent: root.shellComponent("assistantPanel") })
                else
                    shell.source = ""
            }
        }

        // The settings window over the shell, which stays visible and keeps its state under
        // it; each opening is a fresh window (and a fresh controller).
        Loader {
            id: settingsWindow
            objectName: "settingsWindow"
            anchors.fill: parent
            readonly property bool wanted: root.page === "settings"
            onWantedChanged: {
                if (!wanted) {
                    source = ""
                    return
                }
                const query = root.router ? root.router.query : ({})
                setSource(root.pageFiles.settings, {
                    router: root.router,
                    section: query.section || "",
                    from: query.from || "",
                    open: query.open || "",
                    workspaceMenu: shell.item ? shell.item.accountMenu : null
                })
            }
        }

        // The encryption flow and the approvals of other devices, over every shell screen.
        // Read from its file once the shell is first shown, as the pages are, so that the
        // start-up reads none of it.
        Loader {
            objectName: "chatEncryptionDialogs"
            active: root.shellVisited
            source: "qrc:/qt/qml/Pellum/Features/Chat/ChatEncryptionDialogs.qml"
        }

        // The offer of a newer version is made the first time the controller asks for it;
        // most runs never show it.
        Loader {
            id: updateDialog
            anchors.fill: parent
            active: false
            sourceComponent: UpdateAvailableDialog {
                objectName: "updateDialog"
                parent: updateDialog
                controller: root.updates
            }
            Connections {
                target: root.updates
                function onDialogRequested(latest) {
                    updateDialog.active = true
                    updateDialog.item.offer(latest)
                }
            }
        }

        BrandHeroFlight {
            id: brandHero
            objectName: "brandHero"
            anchors.fill: parent
            z: 10
        }
    }

    // The shell's branch page and the assistant of its panel, read from their files the first
    // time the shell is shown, as the pages are: declared here, their whole trees (the chat,
    // the collections, the assistant) would be read and compiled before the splash shows.
    readonly property var shellFiles: ({
        "branchPage": "qrc:/qt/qml/Pellum/App/BranchPage.qml",
        "assistantPanel": "qrc:/qt/qml/Pellum/App/AssistantPanelView.qml"
    })
    property var _shellComponents: ({})
    function shellComponent(name) {
        if (!_shellComponents[name]) {
            // Parented to the window, so that it lives as long as the shells made from it.
            const component = Qt.createComponent(shellFiles[name], Component.PreferSynchronous, root)
            if (component.status === Component.Error)
                console.warn(component.errorString())
            _shellComponents[name] = component
        }
        return _shellComponents[name]
    }

    // Snackbars over every page and dialog of the window.
    SnackbarHost {
        objectName: "snackbarHost"
    }

    // The review controls' confirmations and decline reasons, asked from any screen; they
    // stay up when the view that asked goes away.
    ReviewPromptHost {
        prompts: typeof appReviewPrompts !== "undefined" ? appReviewPrompts : null
        host: typeof appTexts !== "undefined" ? appTexts : null
    }
}
