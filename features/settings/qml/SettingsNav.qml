import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Settings

// The navigation column of the settings window: the close button and title, then per group
// its label, its tiles and a gap; the workspace group starts with the workspace tile, which
// opens the workspace entries of `workspaceMenu` (an object with `entries` and `choose`), and
// the general group ends with the logout tile.
Item {
    id: root

    property SettingsController controller: null
    property string selectedSlug
    property var workspaceMenu: null
    property var selectHandler: null
    property var closeHandler: null
    property var logoutHandler: null
    //! Opens the form for a new workspace.
    property var createWorkspaceHandler: null

    function t(key) { return controller ? controller.t(key) : key }

    // The workspace items of the account menu: the children of its submenu.
    function workspaceEntries() {
        if (!workspaceMenu || !workspaceMenu.entries)
            return []
        for (const entry of workspaceMenu.entries)
            if (entry.kind === "submenu")
                return entry.children || []
        return []
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            spacing: 8
            AppIconButton {
                objectName: "settingsClose"
                icon: "close"
                tooltip: root.t("common.close")
                pressHandler: function () { if (typeof root.closeHandler === "function") root.closeHandler() }
            }
            AppText {
                objectName: "settingsTitle"
                Layout.fillWidth: true
                text: root.t("settings.title")
                textStyle: Theme.typography.titleLargeEmphasized
                elide: Text.ElideRight
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: rows.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: rows
                width: parent.width
                spacing: 2

                Repeater {
                    model: root.controller ? root.controller.navRows : []
                    delegate: Loader {
                        required property var modelData
                        Layout.fillWidth: true
                        sourceComponent: modelData.kind === "group" ? groupLabel
                                       : modelData.kind === "workspace" ? workspaceTile
                                       : modelData.kind === "section" ? sectionTile
                                       : modelData.kind === "logout" ? logoutTile
                                       : gap
                        onLoaded: item.row = modelData
                    }
                }
            }
        }
    }

    Component {
        id: groupLabel
        AppText {
            property var row
            objectName: "settingsGroup"
            leftPadding: 8
            topPadding: 4
            bottomPadding: 4
            text: row ? root.t(row.labelKey) : ""
            textStyle: Theme.typography.labelMedium
            color: Theme.colors.onSurfaceVariant
        }
    }
    Component {
        id: gap
        Item { property var row; implicitHeight: 12 }
    }
    Component {
        id: sectionTile
        NavTile {
            objectName: "settingsTile_" + (row ? row.slug : "")
            selected: !!row && row.slug === root.selectedSlug
            onActivated: if (typeof root.selectHandler === "function") root.selectHandler(row.slug)
        }
    }
    Component {
        id: logoutTile
        NavTile {
            objectName: "settingsLogoutTile"
            tint: Theme.colors.error
            onActivated: if (typeof root.logoutHandler === "function") root.logoutHandler()
        }
    }
    Component {
        id: workspaceTile
        AppPopupMenu {
            id: menu
            property var row
            objectName: "settingsWorkspaceTile"
            minWidth: 240
            tooltip: root.t("settings.nav.switch_workspace")
            // One item per workspace of the account menu, made again when its entries change.
            function rebuild() {
                const old = []
                for (let i = 0; i < entries.length; ++i)
                    old.push(entries[i])
                const out = []
                // The switcher's entries: the workspaces, a divider and the one for a new workspace.
                for (const entry of root.workspaceEntries()) {
                    if (entry.kind === "divider")
                        out.push(dividerItem.createObject(menu))
                    else if (entry.id === "createWorkspace")
                        out.push(createItem.createObject(menu, { text: root.t(entry.labelKey), leadingIcon: entry.icon }))
                    else
                        out.push(workspaceItem.createObject(menu, {
                            text: entry.label, trailingText: entry.roleKey ? root.t(entry.roleKey) : "",
                            entryId: entry.id, leadingIcon: entry.current ? "check" : "",
                            avatarName: entry.label, avatarImage: entry.image || "" }))
                }
                entries = out
                for (let i = 0; i < old.length; ++i)
                    old[i].destroy()
            }
            Component.onCompleted: rebuild()
            Connections {
                target: root.workspaceMenu
                ignoreUnknownSignals: true
                function onChanged() { menu.rebuild() }
            }
            Rectangle {
                width: menu.width
                implicitWidth: 246
                implicitHeight: 40
                radius: 10
                color: tileMouse.containsMouse ? Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g,
                                                         Theme.colors.onSurface.b, 0.06) : "transparent"
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 10
                    AppAvatar {
                        size: 20
                        shape: "roundedSquare"
                        name: root.controller ? root.controller.workspaceName : ""
                        imageUrl: root.controller ? root.controller.workspaceLogoUrl : ""
                    }
                    AppText {
                        objectName: "settingsWorkspaceName"
                        Layout.fillWidth: true
                        text: root.controller ? root.controller.workspaceName : ""
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    AppIcon { name: "expand_more"; size: 18; color: Theme.colors.onSurfaceVariant }
                }
                MouseArea { id: tileMouse; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
            }
            Component {
                id: workspaceItem
                AppPopupMenuItem {
                    property string entryId
                    pressHandler: function () { if (root.workspaceMenu) root.workspaceMenu.choose(entryId) }
                }
            }
            Component { id: dividerItem; AppPopupMenuDivider {} }
            Component {
                id: createItem
                AppPopupMenuItem {
                    objectName: "settingsCreateWorkspace"
                    pressHandler: function () {
                        if (typeof root.createWorkspaceHandler === "function")
                            root.createWorkspaceHandler()
                    }
                }
            }
        }
    }

    // One tile of the column: icon, label, count badge; highlighted when selected.
    component NavTile: Rectangle {
        id: tile
        property var row
        readonly property string label: row ? root.t(row.labelKey) : ""
        property bool selected: false
        property color tint: Theme.colors.onSurface
        signal activated()

        implicitHeight: 40
        radius: 10
        color: selected ? Theme.colors.secondaryContainer
                        : mouse.containsMouse ? Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g,
                                                        Theme.colors.onSurface.b, 0.06) : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: label.text
        Accessible.onPressAction: tile.activated()
        // A Tab stop of its own, opened by Enter or Space as by a click.
        activeFocusOnTab: true
        Keys.onReturnPressed: tile.activated()
        Keys.onEnterPressed: tile.activated()
        Keys.onSpacePressed: tile.activated()
        FocusRing { cornerRadius: tile.radius }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 10
            AppIcon { name: tile.row ? tile.row.iconName : ""; size: 20; color: tile.tint }
            AppText {
                id: label
                Layout.fillWidth: true
                text: tile.label
                color: tile.tint
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            CountBadge {
                objectName: "settingsTileBadge"
                visible: shown
                count: tile.row ? tile.row.badge : 0
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: tile.activated()
        }
    }
}
