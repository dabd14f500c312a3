import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Pellum.Ui
import Pellum.Features.Auth
import Pellum.Features.Onboarding

// The root view: every page is a route of the router; the window service sizes and
// shows the window once the essential services are up.
Window {
    id: root

    readonly property var router: typeof appRouter !== "undefined" ? appRouter : null
    readonly property string page: router ? router.page : "splash"
    property bool shellVisited: false

    onPageChanged: if (page === "shell") shellVisited = true

    function componentFor(page) {
        switch (page) {
        case "splash": return splashPage
        case "notFound": return notFoundPage
        case "shell": return null
        case "login": return loginPage
        case "loginOtp": return otpPage
        case "setupCreateUser": return createUserPage
        case "setupCreateOrganization": return createOrganizationPage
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
                topPage.sourceComponent = null
                topPage.sourceComponent = next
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
        id: placeholderPage
        PlaceholderPage { router: root.router }
    }
    Component {
        id: shellComponent
        StackLayout {
            currentIndex: root.router && root.router.branch >= 0 ? root.router.branch : 0
            Repeater {
                model: 5
                Loader {
                    required property int index
                    readonly property bool shown: root.router !== null && root.router.branch === index && root.page === "shell"
                    property bool visited: false
                    onShownChanged: if (shown) visited = true
                    active: shown || visited
                    sourceComponent: PlaceholderPage { router: root.router; branchIndex: index }
                }
            }
        }
    }
}
