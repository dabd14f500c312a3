// The sign-in and onboarding flow on its own window: e-mail, code, profile, first
// workspace and landing over a plain stack. Tests drive it without the start-up sequence;
// `redirect` (a function from a location to the one to show) stands in for the route guard.
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pellum.Ui
import Pellum.Features.Auth
import Pellum.Features.Onboarding
import Pellum.App

Window {
    id: root

    property alias navigator: navigator
    property alias stack: stack
    property string startLocation: "/login"
    property var redirect: null

    title: "Pellum"
    width: 1280
    height: 800
    minimumWidth: 480
    minimumHeight: 360
    visible: true
    color: Theme.colors.pageBackground

    StackNavigator {
        id: navigator
        depth: stack.depth
        onPushRequested: function (path, query) { stack.push(root.pageFor(path, query)) }
        onReplaceRequested: function (path, query) { stack.clear(); stack.push(root.pageFor(path, query)) }
        onPopRequested: stack.pop()
    }

    function pageFor(location, query) {
        const path = typeof redirect === "function" ? redirect(location) : location
        if (path === "/login")
            return loginPage.createObject(null, { navigator: navigator })
        if (path === "/login/otp")
            return otpPage.createObject(null, { navigator: navigator, email: query.email || query.phone || "" })
        if (path === "/set-up/create-user")
            return createUserPage.createObject(null, { navigator: navigator })
        if (path === "/set-up/create-organization-setup")
            return createOrganizationPage.createObject(null, { navigator: navigator })
        return landingPage.createObject(null, { location: path })
    }

    Component { id: loginPage; LoginPage {} }
    Component { id: otpPage; OtpVerificationPage {} }
    Component { id: createUserPage; CompleteProfilePage {} }
    Component { id: createOrganizationPage; CreateOrganizationPage {} }
    Component {
        id: landingPage
        AppScaffold {
            objectName: "landingPage"
            property string location
            Column {
                anchors.centerIn: parent
                spacing: 8
                AppText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Signed in"
                    textStyle: Theme.typography.headlineSmall
                }
                AppText {
                    objectName: "landingLocation"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: location
                    color: Theme.colors.onSurfaceVariant
                }
            }
        }
    }

    StackView {
        id: stack
        anchors.fill: parent
        Component.onCompleted: navigator.go(root.startLocation)
    }

    SnackbarHost {}
}
