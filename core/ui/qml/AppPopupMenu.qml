import QtQuick
import QtQuick.Controls
import Pellum.Ui

// A drop-down menu on its content (the trigger). `entries` lists AppPopupMenuItem,
// AppPopupMenuDivider, AppPopupSubmenu and AppPopupMenuCustom in order. A tap on the trigger
// opens the menu under it and a second tap closes it. With `enabled` cleared or no entries
// only the trigger (and its tooltip) is shown.
Item {
    id: root

    default property alias trigger: holder.data
    property list<QtObject> entries
    property string tooltip
    property real minWidth: 0
    property real borderRadius: 16
    property point alignmentOffset: Qt.point(0, 0)
    // Whether a tap outside the open menu stops there instead of reaching the page.
    property bool consumeOutsideTap: false
    // Style overrides; unset ones take the default style.
    property var backgroundColor: undefined
    property var menuRadius: undefined

    readonly property bool hasMenu: enabled && entries.length > 0
    readonly property bool isOpen: d.menu !== null && d.menu.visible
    readonly property var menu: d.menu

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    activeFocusOnTab: hasMenu
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: tooltip
    Accessible.focusable: hasMenu
    Accessible.pressed: isOpen
    Accessible.onPressAction: toggle()
    Component.onCompleted: AccessibleNames.require(root, Accessible.name, "AppPopupMenu")
    Keys.onReturnPressed: toggle()
    Keys.onSpacePressed: toggle()

    // The built menu is kept after closing, and its rows bind to the entries; new entries
    // let it go first, so that an owner that destroys the old entries once it has replaced
    // them leaves no row reading a freed object.
    onEntriesChanged: if (!isOpen) d.drop()

    function open() {
        if (!hasMenu)
            return
        d.drop()
        d.menu = menuComponent.createObject(root, { x: alignmentOffset.x, y: root.height + alignmentOffset.y })
        d.fill(d.menu, entries)
        d.menu.open()
    }
    function close() {
        if (d.menu)
            d.menu.close()
    }
    function toggle() {
        if (isOpen)
            close()
        else
            open()
    }

    QtObject {
        id: d
        property Menu menu: null

        function drop() {
            if (!menu)
                return
            const built = menu
            menu = null
            built.destroy()
        }

        function fill(menu, list) {
            for (let i = 0; i < list.length; ++i) {
                const e = list[i]
                if (e.kind === "item") {
                    const c = e.closeOnActivate ? itemComponent : stayOpenComponent
                    menu.addItem(c.createObject(menu, { entry: e }))
                } else if (e.kind === "divider") {
                    menu.addItem(dividerComponent.createObject(menu, { entry: e }))
                } else if (e.kind === "submenu") {
                    const sub = menuComponent.createObject(menu, { title: e.text, leadingIcon: e.leadingIcon })
                    fill(sub, e.entries)
                    menu.addMenu(sub)
                } else if (e.kind === "custom" && e.component) {
                    menu.addItem(e.component.createObject(menu))
                }
            }
        }
    }

    Item { id: holder; anchors.fill: parent }

    Rectangle {
        anchors.fill: parent
        radius: root.borderRadius
        color: mouse.pressed && root.hasMenu ? Theme.withAlpha(Theme.colors.onSurface, 25) : "transparent"
    }

    MouseArea {
        id: mouse
        objectName: "menuTrigger"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.hasMenu ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.toggle()
    }

    ToolTip {
        parent: root
        visible: root.tooltip.length > 0 && mouse.containsMouse && !root.isOpen
        text: root.tooltip
    }

    Component {
        id: menuComponent
        Menu {
            id: menu
            property string leadingIcon
            readonly property real widestRow: {
                let w = 0
                for (let i = 0; i < contentChildren.length; ++i)
                    w = Math.max(w, contentChildren[i].implicitWidth)
                return w
            }
            width: Math.max(root.minWidth, widestRow, 112)
            topPadding: 8
            bottomPadding: 8
            leftPadding: 0
            rightPadding: 0
            modal: root.consumeOutsideTap
            dim: false
            // A press on the trigger is left to its own tap, which closes the menu.
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            delegate: AppMenuRow {}
            background: PopoverCard {
                implicitWidth: Math.max(root.minWidth, 112)
                color: root.backgroundColor !== undefined ? root.backgroundColor : Theme.colors.surfaceContainer
                radius: root.menuRadius !== undefined ? root.menuRadius : 16
                elevation: 3
            }
        }
    }

    Component {
        id: itemComponent
        AppMenuRow {
            property QtObject entry
            text: entry.text
            leadingIcon: entry.leadingIcon
            trailingIcon: entry.trailingIcon
            avatarName: entry.avatarName !== undefined ? entry.avatarName : ""
            avatarImage: entry.avatarImage !== undefined ? entry.avatarImage : ""
            trailingText: entry.trailingText !== undefined ? entry.trailingText : ""
            textColor: entry.textColor
            iconSize: entry.iconSize
            leftPadding: entry.startInset
            enabled: entry.enabled
            onTriggered: if (typeof entry.pressHandler === "function") entry.pressHandler()
        }
    }

    // Not a MenuItem, so activating it leaves the menu open; nor another control, whose own
    // accessible role would stand in for the menu item it is.
    Component {
        id: stayOpenComponent
        Item {
            id: stay
            property QtObject entry
            function activate() {
                if (enabled && typeof entry.pressHandler === "function")
                    entry.pressHandler()
            }
            implicitHeight: 40
            implicitWidth: stayContent.implicitWidth + 24
            width: parent ? parent.width : implicitWidth
            enabled: entry.enabled
            activeFocusOnTab: enabled
            Accessible.role: Accessible.MenuItem
            Accessible.name: entry.text
            Accessible.focusable: enabled
            Accessible.onPressAction: activate()
            Keys.onReturnPressed: activate()
            Keys.onSpacePressed: activate()
            Rectangle {
                anchors.fill: parent
                color: stayHover.hovered || stay.activeFocus ? Theme.withAlpha(Theme.colors.onSurface, 20) : "transparent"
            }
            Row {
                id: stayContent
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                opacity: stay.enabled ? 1 : 0.38
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: stay.entry.leadingIcon.length > 0
                    name: stay.entry.leadingIcon
                    size: 20
                    color: Theme.colors.onSurfaceVariant
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                    text: stay.entry.text
                    color: stay.entry.textColor !== undefined ? stay.entry.textColor : Theme.colors.onSurface
                }
            }
            HoverHandler { id: stayHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: stay.activate() }
        }
    }

    Component {
        id: dividerComponent
        Item {
            property QtObject entry
            Accessible.role: Accessible.Separator
            implicitHeight: entry.thickness + 2 * entry.verticalPadding
            width: parent ? parent.width : 0
            Rectangle {
                x: parent.entry.indent
                y: parent.entry.verticalPadding
                width: parent.width - parent.entry.indent - parent.entry.endIndent
                height: parent.entry.thickness
                color: parent.entry.color !== undefined ? parent.entry.color : Theme.colors.outlineVariant
            }
        }
    }

    FocusRing { cornerRadius: root.borderRadius }
}
