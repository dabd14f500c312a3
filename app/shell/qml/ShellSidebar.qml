import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.App.Shell

// The sidebar layers of the shell: the sidebar itself (docked, or floating and sliding in
// while the pointer is at the window's start edge), the reveal strip and the resize handle.
Item {
    id: root

    // The autopilot's entry shows its mascot, moving while it works.
    Component {
        id: autopilotMascot
        AutopilotBuddyIcon {
            host: typeof appAutopilot !== "undefined" ? appAutopilot : null
            showOn: true
            size: 16
            color: Theme.colors.onSecondaryContainer
        }
    }

    property AppShellState shell: null
    property AccountMenuModel menuModel: null

    readonly property bool slidOut: shell.sidebarHidden && !shell.sidebarPeeking
    readonly property real margin: shell.sidebarHidden ? 4 : 0
    readonly property int duration: shell.isResizing ? 0 : 200

    function t(key) { return ShellTexts.t(key) }

    // The sidebar proper.
    Item {
        id: frame
        objectName: "sidebar"
        width: root.shell.modeSidebarWidth
        height: root.height - 2 * root.margin
        y: root.margin
        x: root.slidOut ? -(width + 2 * root.margin) : root.margin
        enabled: !root.slidOut
        Behavior on width { NumberAnimation { duration: root.duration; easing.type: Easing.InOutQuad } }
        Behavior on x { NumberAnimation { duration: root.duration; easing.type: Easing.InOutQuad } }
        Behavior on y { NumberAnimation { duration: root.duration; easing.type: Easing.InOutQuad } }

        HoverHandler {
            id: frameHover
            onHoveredChanged: hovered ? root.shell.onSidebarPointerEnter()
                                      : root.shell.onSidebarPointerExit(point.scenePosition.x)
        }

        // Edge shadow under the panel.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            anchors.rightMargin: -1
            radius: background.radius
            color: Qt.rgba(0, 0, 0, 0.12)
        }
        Rectangle {
            id: background
            anchors.fill: parent
            radius: root.shell.sidebarHidden ? 16 : 0
            color: Theme.withAlpha(Theme.colors.surfaceContainerLow, 240)
            clip: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                Flickable {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentHeight: destinations.implicitHeight + 12
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    ColumnLayout {
                        id: destinations
                        x: 8
                        y: 6
                        width: parent.width - 16
                        spacing: 6

                        SidebarItem {
                            objectName: "navAi"
                            Layout.fillWidth: true
                            icon: "auto_awesome"
                            label: root.t("nav.ai")
                            compact: root.shell.compact
                            selected: root.shell.branch === AppShellState.Assistant
                            showDot: root.shell.replyUnseen
                            onTapped: root.shell.switchBranch(AppShellState.Assistant)
                        }
                        SidebarItem {
                            objectName: "navAutopilot"
                            Layout.fillWidth: true
                            icon: "bolt"
                            selectedIcon: "flash_on"
                            iconItem: typeof appAutopilot !== "undefined" ? autopilotMascot : null
                            label: root.t("nav.autopilot")
                            compact: root.shell.compact
                            selected: root.shell.branch === AppShellState.Autopilot
                            badgeCount: root.shell.unreviewedTotal
                            badgeText: root.t("a11y.to_review_count")
                            onTapped: root.shell.switchBranch(AppShellState.Autopilot)
                        }
                        SidebarItem {
                            objectName: "navChats"
                            Layout.fillWidth: true
                            icon: "chat_bubble_outline"
                            selectedIcon: "chat_bubble"
                            label: root.t("nav.chats")
                            compact: root.shell.compact
                            selected: root.shell.branch === AppShellState.Chats
                            badgeCount: root.shell.unreadChatsTotal
                            badgeText: root.t("a11y.unread_count")
                            onTapped: root.shell.switchBranch(AppShellState.Chats)
                        }
                        AppDivider {
                            Layout.fillWidth: true
                        }
                        SidebarItem {
                            objectName: "navSearch"
                            Layout.fillWidth: true
                            icon: "search"
                            label: root.t("search.title")
                            compact: root.shell.compact
                            selected: root.shell.branch === AppShellState.Search
                            shortcutHint: "Ctrl+K"
                            onTapped: root.shell.openSearch()
                        }
                        SidebarItem {
                            id: collectionsItem
                            objectName: "navCollections"
                            Layout.fillWidth: true
                            icon: "folder_open"
                            selectedIcon: "folder"
                            label: root.t("nav.collections")
                            compact: root.shell.compact
                            selected: root.shell.path === "/home/collections"
                            hasGroup: true
                            groupOpen: root.shell.collapsedGroups.indexOf(label) < 0
                            onTapped: root.shell.openCollectionList()
                            onToggleGroup: root.shell.toggleGroup(label)
                        }
                        Repeater {
                            model: collectionsItem.groupOpen ? root.shell.sidebarCollections : null
                            // The model's roles are read through `model`: the item's own
                            // `selected` and `badgeCount` are what they bind.
                            delegate: SidebarItem {
                                objectName: "navCollection_" + model.uid
                                Layout.fillWidth: true
                                icon: "folder_open"
                                selectedIcon: "folder"
                                label: model.name
                                selected: model.selected
                                badgeCount: model.badgeCount
                                badgeText: root.t("a11y.to_review_count")
                                compact: root.shell.compact
                                isChild: true
                                onTapped: root.shell.openCollection(model.uid)
                            }
                        }
                        SidebarItem {
                            objectName: "navNewCollection"
                            visible: collectionsItem.groupOpen
                            Layout.fillWidth: true
                            icon: "add"
                            label: root.t("collections.new_collection")
                            compact: root.shell.compact
                            isChild: true
                            onTapped: if (typeof appCollections !== "undefined" && appCollections)
                                          appCollections.requestCreateForm("sidebar")
                        }
                        AppIconButton {
                            visible: root.shell.compact
                            Layout.alignment: Qt.AlignHCenter
                            icon: collectionsItem.groupOpen ? "expand_less" : "expand_more"
                            label: ShellTexts.t(collectionsItem.groupOpen ? "a11y.collapse_group" : "a11y.expand_group",
                                                collectionsItem.label)
                            buttonSize: 20
                            pressHandler: function () { root.shell.toggleGroup(collectionsItem.label) }
                        }
                    }
                }

                // Footer: the signed-in user, the trigger of the account menu.
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: Theme.withAlpha(Theme.colors.outlineVariant, 77)
                }
                Rectangle {
                    id: footer
                    objectName: "sidebarFooter"
                    Layout.fillWidth: true
                    Layout.margins: 6
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    Layout.preferredHeight: root.shell.compact ? 36 : 44
                    radius: 8
                    color: footerHover.hovered ? Theme.withAlpha(Theme.colors.onSurface, 20) : "transparent"

                    HoverHandler { id: footerHover }

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: root.shell.compact ? 0 : 8
                        anchors.rightMargin: root.shell.compact ? 0 : 8
                        spacing: 12

                        Item {
                            Layout.preferredWidth: avatar.width
                            Layout.preferredHeight: avatar.height
                            Layout.alignment: root.shell.compact ? Qt.AlignHCenter : Qt.AlignLeft
                            InitialsAvatar {
                                id: avatar
                                name: root.shell.userFullName
                                size: root.shell.compact ? 24 : 28
                            }
                            CountPill {
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.rightMargin: -4
                                anchors.topMargin: -4
                                count: root.shell.pendingInvites
                                asDot: root.shell.compact
                            }
                        }
                        ColumnLayout {
                            visible: !root.shell.compact
                            Layout.fillWidth: true
                            spacing: 0
                            AppText {
                                Layout.fillWidth: true
                                // The account menu's trigger over the tile carries both lines.
                                Accessible.ignored: true
                                text: root.shell.userFullName.length > 0 ? root.shell.userFullName : root.t("nav.account")
                                textStyle: Theme.typography.bodyMedium
                                color: Theme.colors.onSecondaryContainer
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            AppText {
                                Layout.fillWidth: true
                                visible: root.shell.workspaceName.length > 0
                                Accessible.ignored: true
                                text: root.shell.workspaceName
                                textStyle: Theme.typography.bodySmall
                                color: Theme.colors.onSurfaceVariant
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                    }

                    // Over the tile's content: the tile is the menu's trigger.
                    AccountMenu {
                        id: accountMenu
                        anchors.fill: parent
                        // Read as the tile shows: the user, then the workspace.
                        Accessible.name: [root.shell.userFullName.length > 0 ? root.shell.userFullName : root.t("nav.account"),
                                          root.shell.workspaceName].filter((part) => part.length > 0).join(", ")
                        borderRadius: 8
                        model: root.menuModel
                    }
                }
            }
        }
    }

    // The reveal strip of the hidden sidebar: lets the pointer through to the page.
    Item {
        objectName: "sidebarHoverStrip"
        visible: root.slidOut
        width: 8
        height: root.height
        HoverHandler {
            onHoveredChanged: if (hovered) root.shell.onSidebarPointerEnter()
        }
    }

    // The resize handle, centred on the sidebar's trailing edge.
    MouseArea {
        id: handle
        objectName: "sidebarResizeHandle"
        visible: !root.slidOut
        x: root.shell.sidebarTrailingEdge - 4
        width: 8
        height: root.height
        hoverEnabled: true
        cursorShape: Qt.SizeHorCursor
        property real lastX: 0
        Behavior on x { NumberAnimation { duration: root.duration; easing.type: Easing.InOutQuad } }
        onEntered: root.shell.onSidebarPointerEnter()
        onExited: root.shell.onSidebarPointerExit(mapToItem(null, mouseX, 0).x)
        onPressed: mouse => lastX = mapToItem(null, mouse.x, 0).x
        onPositionChanged: mouse => {
            if (!pressed)
                return
            const sceneX = mapToItem(null, mouse.x, 0).x
            root.shell.onResizeUpdate(sceneX - lastX)
            lastX = sceneX
        }
        onReleased: root.shell.onResizeEnd()
        onCanceled: root.shell.onResizeEnd()
    }
}
