// The sign-in flow on its own window: e-mail, code and landing over a plain stack.
// Tests drive it without the start-up sequence.
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pellum.Ui
import Pellum.Features.Auth
import Pellum.App

Window {
    id: root

    property alias navigator: navigator
    property alias stack: stack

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

    function pageFor(path, query) {
        if (path === "/login")
            return loginPage.createObject(null, { navigator: navigator })
        if (path === "/login/otp")
            return otpPage.createObject(null, { navigator: navigator, email: query.email || query.phone || "" })
        return landingPage.createObject(null, { location: path })
    }

    Component { id: loginPage; LoginPage {} }
    Component { id: otpPage; OtpVerificationPage {} }
    Component {
        id: landingPage
        AppScaffold {
            objectName: "landingPage"
            property string location
            AppText {
                anchors.centerIn: parent
                text: "Signed in"
                textStyle: Theme.typography.headlineSmall
            }
        }
    }

    StackView {
        id: stack
        anchors.fill: parent
        Component.onCompleted: navigator.go("/login")
    }

    SnackbarHost {}
}
