import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat
import Pellum.Features.Settings

// The settings window over whatever page is showing: a scrim (a tap on it closes), and
// centred on it a panel of at most 940 x 700 with the navigation column and the chosen
// section. It fades in over 160 ms and out over 300 ms, and closes by popping its route.
// It owns one settings controller, made and started with it and disposed with it.
Item {
    id: root

    //! Pops the route on close and goes to "/splash" after a logout.
    property var router: null
    //! The route's `section` and `from`.
    property string section
    property string from
    //! The route's `open`: "create-workspace" opens the form for a new workspace over the window.
    property string open
    //! The account menu's model: its workspace entries fill the workspace tile's menu.
    property var workspaceMenu: null

    readonly property SettingsController controller: controller
    readonly property SettingsNavigation navigation: navigation
    property bool closing: false

    objectName: "settingsScreen"
    opacity: 0
    Component.onCompleted: {
        fadeIn.start()
        navigation.open(root.section, root.from)
        if (root.open === "create-workspace")
            openCreateWorkspace()
    }
    Component.onDestruction: controller.dispose()

    function t(key, args) { return controller.t(key, args || []) }

    function close() {
        if (closing)
            return
        closing = true
        fadeOut.start()
    }

    NumberAnimation { id: fadeIn; target: root; property: "opacity"; to: 1; duration: 160 }
    NumberAnimation {
        id: fadeOut
        target: root
        property: "opacity"
        to: 0
        duration: 300
        onFinished: if (root.router && root.router.canPop()) root.router.pop()
    }

    SettingsController { id: controller }
    SettingsNavigation { id: navigation; controller: controller }

    //! The form for a new workspace in its dialog; made current, the app restarts at the splash.
    function openCreateWorkspace() {
        const dialog = createWorkspaceDialog.createObject(root)
        dialog.open()
        return dialog
    }
    Component {
        id: createWorkspaceDialog
        SettingsFormDialog {
            id: dialog
            objectName: "createWorkspaceDialog"
            maxWidth: 440
            horizontalInset: 24
            verticalInset: 20
            form: Component {
                CreateWorkspaceForm {
                    controller: root.controller
                    router: root.router
                    onFinished: dialog.close()
                }
            }
        }
    }

    function confirmLogout() {
        let outcome = ""
        AppDialog.showConfirmationDialog(root, {
            title: t("settings.logout.title"),
            messageWidget: logoutUserCard,
            confirmButtonText: t("settings.logout.confirm"),
            cancelButtonText: t("common.cancel"),
            isDestructive: true,
            icon: "logout",
            disableAllButtonsWhileLoading: true,
            confirmAction: function () {
                return new Promise(function (resolve) {
                    controller.logoutFromDialog(function (result) {
                        outcome = result
                        resolve()
                    })
                })
            }
        }).then(function (answer) {
            if (answer !== true)
                return
            if (outcome === "signedOut") {
                if (root.router)
                    root.router.go("/splash")
            } else if (outcome === "failed") {
                Snackbars.showError(t("settings.logout.failed"))
            }
        })
    }

    // The logout's send left records or decisions behind: ask once more.
    Connections {
        target: controller
        function onUnsentChanged() {
            if (controller.unsentCount <= 0)
                return
            AppDialog.showConfirmationDialog(root, {
                title: t("settings.unsent.title"),
                message: t("settings.unsent.message", [String(controller.unsentCount)]),
                confirmButtonText: t("settings.unsent.sign_out"),
                cancelButtonText: t("settings.unsent.stay"),
                isDestructive: true,
                icon: "logout"
            }).then(function (answer) { controller.answerUnsent(answer === true) })
        }
    }

    Component {
        id: logoutUserCard
        RowLayout {
            objectName: "logoutUserCard"
            spacing: 12
            AppAvatar {
                size: 40
                name: controller.userFullName.length > 0 ? controller.userFullName : "?"
                imageUrl: controller.userPictureUrl
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppText {
                    Layout.fillWidth: true
                    text: controller.userFullName
                    textStyle: Theme.typography.bodyMediumEmphasized
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    Layout.fillWidth: true
                    text: controller.userEmail
                    color: Theme.colors.onSurfaceVariant
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }

    Rectangle {
        objectName: "settingsScrim"
        anchors.fill: parent
        color: Theme.colors.scrim.a > 0 ? Theme.colors.scrim : "black"
        opacity: 0.32
        MouseArea {
            anchors.fill: parent
            onClicked: root.close()
        }
    }

    SmoothRect {
        id: panel
        objectName: "settingsPanel"
        anchors.centerIn: parent
        width: Math.max(0, Math.min(940, root.width - 48))
        height: Math.max(0, Math.min(700, root.height - 48))
        radius: 24
        smoothing: 0.6
        color: Theme.colors.surface
        borderColor: Theme.colors.outlineVariant
        borderWidth: 0.6

        // Taps on the panel stay on it.
        MouseArea { anchors.fill: parent }

        SettingsNav {
            id: nav
            objectName: "settingsNav"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            width: Math.min(270, panel.width / 2)
            controller: controller
            selectedSlug: navigation.selectedSlug
            workspaceMenu: root.workspaceMenu
            selectHandler: function (slug) { navigation.select(slug) }
            closeHandler: function () { root.close() }
            logoutHandler: function () { root.confirmLogout() }
            createWorkspaceHandler: function () { root.openCreateWorkspace() }
        }
        Rectangle {
            anchors.left: nav.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 1
            color: Theme.colors.outlineVariant
        }

        // Rebuilt from scratch whenever the chosen section changes; a section not built
        // yet shows the blank pane.
        Loader {
            id: content
            objectName: "settingsContent"
            anchors.left: nav.right
            anchors.leftMargin: 1
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            sourceComponent: blank
            Connections {
                target: navigation
                function onSelectedChanged() {
                    content.sourceComponent = null
                    content.sourceComponent = root.paneFor(navigation.selectedSlug)
                }
            }
        }
    }

    function paneFor(slug) {
        switch (slug) {
        case "account": return account
        case "chat-networks": return chatNetworks
        case "chat-security": return chatSecurity
        case "workspace": return workspaceSettings
        case "team": return team
        case "help": return help
        case "privacy": return privacy
        default: return blank
        }
    }

    Component {
        id: blank
        SettingsBlankPane {}
    }
    Component {
        id: account
        AccountSection { controller: root.controller }
    }
    // Linking a network wants a verified device: the recovery state stops at the key card.
    Component {
        id: chatNetworks
        ChatEncryptionGate {
            requireKey: true
            child: Component { ChatNetworksSection { controller: root.controller } }
        }
    }
    // The recovery state passes the gate: the section itself offers the way back in.
    Component {
        id: chatSecurity
        ChatEncryptionGate {
            child: Component { ChatSecuritySection { controller: root.controller } }
        }
    }
    Component {
        id: workspaceSettings
        WorkspaceSection { controller: root.controller; router: root.router }
    }
    Component {
        id: team
        TeamSection { controller: root.controller }
    }
    Component {
        id: help
        HelpSection { controller: root.controller }
    }
    Component {
        id: privacy
        PrivacySection { controller: root.controller }
    }
}
