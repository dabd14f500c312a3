import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Pellum.Ui
import Pellum.Features.Auth
import Pellum.App.Shell
import Pellum.Features.Onboarding
import Pellum.Features.AppUpdate

// The root view: every page is a route of the router; the window service sizes and
// shows the window once the essential services are up.
Window {
    id: root

    readonly property var router: typeof appRouter !== "undefined" ? appRouter : null
    readonly property string page: router ? router.page : "splash"
    readonly property var updates: typeof appUpdate !== "undefined" ? appUpdate : null
    property bool shellVisited: false

    // The shell lives while a home route is shown or the settings are pushed over it;
    // going to any other page (sign-in, set-up, splash) removes it, so the next shell
    // starts afresh.
    onPageChanged: {
        if (page === "shell")
            shellVisited = true
        else if (page !== "settings")
            shellVisited = false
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

    function componentFor(page) {
        switch (page) {
        case "splash": return splashPage
        case "notFound": return notFoundPage
        case "shell": return null
        case "login": return loginPage
        case "loginOtp": return otpPage
        case "setupCreateUser": return createUserPage
        case "setupCreateOrganization": return createOrganizationPage
        case "updateRequired": return updateRequiredPage
        default: return placeholderPage
        }
    }

    // Each showing of the splash is a fresh page (and a fresh start-up run); other pages
    // are replaced when the page kind changes and read the router's inputs otherwise.
    Connections {
        target: root.router
        function onChanged() {
            const next = root.componentFor(root.page)
            if (next === splashPage || next !== topPage.sourceComponent) {
                // The brand flies from the splash to its place on the sign-in screen.
                const brandFlies = topPage.sourceComponent === splashPage && next === loginPage
                if (brandFlies)
                    brandHero.capture(topPage.item)
                topPage.sourceComponent = null
                topPage.sourceComponent = next
                if (brandFlies)
                    brandHero.fly(topPage.item)
            }
        }
    }

    title: "Pellum"
    width: 800
    height: 600
    visible: false
    color: Theme.colors.pageBackground

    FocusScope {
        anchors.fill: parent
        focus: true

        Loader {
            id: topPage
            objectName: "topPage"
            anchors.fill: parent
            visible: root.page !== "shell"
            sourceComponent: splashPage
        }

        // The desktop shell: one page per branch, each kept alive once visited.
        Loader {
            id: shell
            objectName: "shell"
            anchors.fill: parent
            active: root.shellVisited
            visible: root.page === "shell"
            sourceComponent: shellComponent
            // The shell offers a newer version once it is first shown (once a run).
            onLoaded: if (root.updates) root.updates.promptIfAvailable()
        }

        UpdateAvailableDialog {
            id: updateDialog
            objectName: "updateDialog"
            controller: root.updates
        }

        BrandHeroFlight {
            id: brandHero
            objectName: "brandHero"
            anchors.fill: parent
            z: 10
        }
    }

    Component {
        id: splashPage
        SplashPage { router: root.router }
    }
    Component {
        id: notFoundPage
        PageNotFoundPage { navigator: root.router }
    }
    Component {
        id: loginPage
        LoginPage { navigator: root.router }
    }
    Component {
        id: otpPage
        OtpVerificationPage {
            navigator: root.router
            email: root.router ? (root.router.query.email || root.router.query.phone || "") : ""
        }
    }
    Component {
        id: createUserPage
        CompleteProfilePage { navigator: root.router }
    }
    Component {
        id: createOrganizationPage
        CreateOrganizationPage { navigator: root.router }
    }
    Component {
        id: updateRequiredPage
        UpdateRequiredPage { controller: root.updates }
    }
    Component {
        id: placeholderPage
        PlaceholderPage { router: root.router }
    }
    Component {
        id: shellComponent
        AppShell {
            router: root.router
            branchPage: Component {
                PlaceholderPage {}
            }
        }
    }
}
