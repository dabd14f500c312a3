import QtQuick
import Pellum.Ui
import Pellum.App.Shell

// The account menu of the sidebar footer: a popup menu whose trigger is the footer tile,
// drawn from the account-menu model's entries. The entries follow the model; a change
// while the menu is open waits until it closes, since the open rows still show them. The
// menu opens above the tile, which sits at the bottom of the window.
AppPopupMenu {
    id: root

    property AccountMenuModel model: null

    objectName: "accountMenu"
    minWidth: 240

    function t(key) { return ShellTexts.t(key) }

    function build(entry) {
        if (entry.kind === "divider")
            return dividerComponent.createObject(root)
        if (entry.kind === "submenu") {
            const children = []
            // The workspace switcher's entries: the workspaces (each with its avatar, the
            // current one checked instead, the owned ones saying so), a divider and the one for
            // a new workspace.
            for (const child of entry.children) {
                if (child.kind === "divider")
                    children.push(dividerComponent.createObject(root))
                else if (child.labelKey)
                    children.push(itemComponent.createObject(root, {
                        text: t(child.labelKey), entryId: child.id, leadingIcon: child.icon || "" }))
                else
                    children.push(itemComponent.createObject(root, {
                        text: child.label, trailingText: child.roleKey ? t(child.roleKey) : "", entryId: child.id,
                        leadingIcon: child.current ? "check" : "", avatarName: child.label,
                        avatarImage: child.image || "" }))
            }
            // The workspace's name is the row; the footer tile already says whose menu it is.
            const sub = submenuComponent.createObject(root, { text: entry.label, leadingIcon: "workspaces" })
            sub.entries = children
            d.built = d.built.concat(children)
            return sub
        }
        return itemComponent.createObject(root, {
            text: t(entry.labelKey) + (entry.badge > 0 ? "  (" + entry.badge + ")" : ""),
            entryId: entry.id, leadingIcon: entry.icon })
    }

    function rebuild() {
        if (isOpen) {
            d.stale = true
            return
        }
        d.stale = false
        const old = d.built
        d.built = []
        const list = []
        if (model) {
            for (const entry of model.entries)
                list.push(build(entry))
        }
        d.built = d.built.concat(list)
        entries = list
        for (const o of old)
            o.destroy()
    }

    onModelChanged: rebuild()
    onIsOpenChanged: if (!isOpen && d.stale) rebuild()
    onMenuChanged: {
        // Bound to the menu built now: `menu` itself is let go when the entries change.
        const built = menu
        if (built)
            built.y = Qt.binding(function () { return -built.implicitHeight - 4 })
    }
    Component.onCompleted: rebuild()

    Connections {
        target: root.model
        function onChanged() { root.rebuild() }
    }

    QtObject {
        id: d
        property var built: []
        property bool stale: false
    }

    Component {
        id: itemComponent
        AppPopupMenuItem {
            property string entryId
            pressHandler: function () { root.model.choose(entryId) }
        }
    }
    Component {
        id: submenuComponent
        AppPopupSubmenu {}
    }
    Component {
        id: dividerComponent
        AppPopupMenuDivider {}
    }
}
