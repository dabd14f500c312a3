import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.App.Shell

// The account menu of the sidebar footer, drawn from the account-menu model's entries.
// A fresh menu is built for each opening, so it always shows the current entries.
Item {
    id: root

    property AccountMenuModel model: null
    property Menu menu: null

    function open(anchor) {
        if (menu)
            menu.close()
        menu = menuComponent.createObject(anchor)
        for (const entry of model.entries) {
            if (entry.kind === "divider")
                menu.addItem(separatorComponent.createObject(menu))
            else if (entry.kind === "submenu") {
                const sub = submenuComponent.createObject(menu, {
                    title: entry.label + " — " + ShellTexts.t(entry.labelKey) })
                for (const child of entry.children)
                    sub.addItem(itemComponent.createObject(sub, {
                        text: child.label, entryId: child.id, checkable: true, checked: child.current }))
                menu.addMenu(sub)
            } else {
                menu.addItem(itemComponent.createObject(menu, {
                    text: ShellTexts.t(entry.labelKey) + (entry.badge > 0 ? "  (" + entry.badge + ")" : ""),
                    entryId: entry.id, iconName: entry.icon }))
            }
        }
        menu.popup(anchor, 0, -menu.implicitHeight - 4)
    }

    Component {
        id: menuComponent
        Menu {
            objectName: "accountMenu"
            width: 240
            onClosed: destroy()
        }
    }
    Component {
        id: submenuComponent
        Menu { width: 240 }
    }
    Component {
        id: separatorComponent
        MenuSeparator {}
    }
    Component {
        id: itemComponent
        MenuItem {
            property string entryId
            property string iconName
            onTriggered: root.model.choose(entryId)
        }
    }
}
