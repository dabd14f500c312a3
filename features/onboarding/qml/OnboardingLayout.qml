import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Onboarding

// The frame of the onboarding screens: back and log-out at the top, the step's progress,
// title and subtitle, the form, and the screen's buttons. On the smallest windows the
// buttons sit in a bar at the bottom; on every larger one they follow the form in a
// centred column at most 450 wide.
AppScaffold {
    id: root

    property Navigator navigator: null
    property string title
    property string subtitle
    property real progress: 0
    property bool showBackButton: false
    // The screen's form and its buttons (may be empty).
    default property alias content: contentHolder.data
    property alias actions: actionsHolder.data
    readonly property bool hasActions: actionsHolder.children.length > 0
    readonly property bool compact: Responsive.isXs
    readonly property bool isLoggingOut: logout.running

    function handleBack() {
        if (navigator && navigator.canPop())
            navigator.pop()
    }
    function handleLogout() {
        if (logout.running)
            return
        AppDialog.showConfirmationDialog(root, {
            title: OnboardingTexts.t("profile.logout"),
            confirmButtonText: OnboardingTexts.t("profile.logout"),
            message: OnboardingTexts.t("auth.logout_confirmation"),
            cancelButtonText: OnboardingTexts.t("common.cancel"),
            isDestructive: true,
            icon: "logout"
        }).then(function (answer) {
            if (answer === true)
                logout.start()
        })
    }

    LogoutAction {
        id: logout
        onSignedOut: if (root.navigator) root.navigator.go("/login")
        // The send before leaving left records or decisions behind: ask once more.
        onUnsentChanged: {
            if (logout.unsentCount <= 0)
                return
            AppDialog.showConfirmationDialog(root, {
                title: OnboardingTexts.t("settings.unsent.title"),
                message: OnboardingTexts.t("settings.unsent.message").replace("{}", String(logout.unsentCount)),
                confirmButtonText: OnboardingTexts.t("settings.unsent.sign_out"),
                cancelButtonText: OnboardingTexts.t("settings.unsent.stay"),
                isDestructive: true,
                icon: "logout"
            }).then(function (answer) { logout.answerUnsent(answer === true) })
        }
    }

    bottomBar: Rectangle {
        objectName: "onboardingBottomBar"
        visible: root.compact && root.hasActions
        color: Theme.colors.surface
        implicitHeight: visible ? bottomColumn.implicitHeight + 32 : 0
        Item {
            id: bottomColumn
            x: 16
            y: 16
            width: parent.width - 32
            implicitHeight: root.compact ? actionsHolder.implicitHeight : 0
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            Item {
                implicitWidth: back.visible ? back.implicitWidth : 0
                implicitHeight: back.implicitHeight
                AppIconButton {
                    id: back
                    objectName: "onboardingBack"
                    visible: root.showBackButton
                    icon: "arrow_back"
                    tooltip: "Go back"
                    pressHandler: function () { root.handleBack() }
                }
            }
            Item { Layout.fillWidth: true }
            AppIconButton {
                objectName: "onboardingLogout"
                icon: "logout"
                tooltip: "Logout"
                isLoading: root.isLoggingOut
                pressHandler: root.isLoggingOut ? null : function () { root.handleLogout() }
            }
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 8
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column
                objectName: "onboardingColumn"
                width: root.compact ? scroller.width : Math.min(450, scroller.width - 32)
                x: root.compact ? 0 : (scroller.width - width) / 2
                spacing: 0

                AppProgressBar {
                    objectName: "onboardingProgress"
                    Layout.fillWidth: true
                    value: root.progress
                }
                Item { implicitHeight: 12 }
                AppText {
                    Layout.fillWidth: true
                    text: OnboardingTexts.t(root.title)
                    textStyle: Theme.typography.headlineSmall
                    wrapMode: Text.Wrap
                }
                Item { implicitHeight: 8; visible: root.subtitle.length > 0 }
                AppText {
                    Layout.fillWidth: true
                    visible: root.subtitle.length > 0
                    text: OnboardingTexts.t(root.subtitle)
                    textStyle: Theme.typography.bodySmall
                    wrapMode: Text.Wrap
                }
                Item { implicitHeight: 12 }
                Item {
                    id: contentHolder
                    Layout.fillWidth: true
                    implicitHeight: childrenRect.height
                }
                Item { implicitHeight: 12; visible: !root.compact && root.hasActions }
                Item {
                    id: inlineActions
                    Layout.fillWidth: true
                    visible: !root.compact
                    implicitHeight: root.compact ? 0 : actionsHolder.implicitHeight
                }
            }
        }
    }

    // One set of buttons, shown in the column or in the bottom bar.
    Column {
        id: actionsHolder
        objectName: "onboardingActions"
        parent: root.compact ? bottomColumn : inlineActions
        width: parent ? parent.width : 0
        spacing: 8
    }
}
