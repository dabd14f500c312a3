import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The first route: runs start-up and, once it knows where the user belongs, lets the
// brand settle and goes there.
AppScaffold {
    id: root

    property var router: null
    property bool leaving: false
    property string target: ""
    readonly property var cubit: typeof appStartup !== "undefined" ? appStartup.newSplash() : null
    readonly property string redirect: router && router.query.redirect ? router.query.redirect : ""
    // After repeated failures, what went wrong, so nobody waits on the brand for nothing.
    readonly property string notice: typeof appStartup !== "undefined" ? appStartup.startupNotice : ""
    // Whether the window has presented a frame. Until then the page draws nothing and the
    // window shows its own background, the page's colour: the window's first frames are drawn
    // while the user-interface thread waits for them, and the page's first drawing (its
    // shaders are made then) would hold start-up back. Drawn in the next frame, it is made
    // while start-up goes on. Transparent rather than hidden: laid out, and found by the
    // brand's flight, all along.
    property bool windowPresented: true
    opacity: windowPresented ? 1 : 0

    // Leaving for \a route has begun; the page is gone once the leave delay is over.
    signal leavingFor(string route)

    function leaveFor(route) {
        target = route
        leaving = true
        leaveTimer.restart()
        leavingFor(route)
    }

    function react() {
        if (!cubit || leaving)
            return
        if (cubit.state === "SplashComplete")
            leaveFor(cubit.route)
        else if (cubit.state === "SplashError") {
            console.warn("Splash initialization failed: " + cubit.message)
            leaveFor("/login")
        }
    }

    // Start-up may already be over when the page is made (every service was up).
    Component.onCompleted: react()
    Connections {
        target: root.cubit
        function onStateChanged() { root.react() }
    }
    Timer {
        id: leaveTimer
        interval: 500
        onTriggered: if (root.visible && root.router) root.router.go(root.target)
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(520, root.width - 32)
        spacing: 24

        // The brand mark stands in for the logo glyph of the icon font.
        PellumBuddy {
            objectName: "brand-logo"
            Layout.alignment: Qt.AlignHCenter
            readonly property real glyphSize: root.width < 600 ? 80 : root.width < 840 ? 96 : 104
            size: glyphSize * 184 / 200
            mood: BuddyItem.Static
        }
        PellumWordmark {
            objectName: "brand-wordmark"
            Layout.alignment: Qt.AlignHCenter
            fontSize: root.width < 600 ? 32 : 34
            shimmer: true
            expandDelay: 1400
            expanded: !root.leaving
        }
        AppText {
            objectName: "startupNotice"
            Layout.fillWidth: true
            visible: root.notice.length > 0
            text: root.notice
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
    }
}
