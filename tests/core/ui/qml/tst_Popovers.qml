import QtQuick
import QtQuick.Controls
import QtTest
import Pellum.Ui

Item {
    id: root
    width: 1000
    height: 800

    Component {
        id: baseComponent
        AppPopoverBase {
            x: 440
            y: 20
            width: 120
            height: 40
            popoverContent: Component {
                Item {
                    property var popoverController: null
                    implicitHeight: 120
                    TextInput { id: field; objectName: "field"; anchors.fill: parent; focus: true }
                }
            }
        }
    }

    Component {
        id: selectComponent
        AppSelectPopover {
            x: 20
            y: 20
            width: 200
            height: 40
            title: "Select Country"
            items: [
                { label: "A", isHeader: true }, { value: "AL", label: "Albania" },
                { label: "G", isHeader: true }, { value: "DE", label: "Germany" }, { value: "GH", label: "Ghana" }
            ]
            selectedItem: ({ value: "DE", label: "Germany" })
        }
    }

    Component {
        id: menuComponent
        AppPopupMenu {
            x: 20
            y: 20
            width: 100
            height: 40
        }
    }
    property string pressed: ""
    Component {
        id: filledMenuComponent
        AppPopupMenu {
            x: 20
            y: 20
            width: 100
            height: 40
            minWidth: 240
            entries: [
                AppPopupMenuItem { text: "A"; pressHandler: () => root.pressed += "A" },
                AppPopupMenuItem { text: "Stay"; closeOnActivate: false; pressHandler: () => root.pressed += "B" },
                AppPopupSubmenu { text: "More"; AppPopupMenuItem { text: "Deep" } }
            ]
        }
    }

    Component {
        id: buttonComponent
        AppPopoverButton {
            x: 700
            y: 100
            width: 100
            height: 40
            contentComponent: Component {
                Item {
                    property var popover: null
                    implicitWidth: 200
                    implicitHeight: 100
                }
            }
        }
    }
    Component {
        id: avatarMenuComponent
        AppPopupMenu {
            x: 20
            y: 20
            width: 100
            height: 40
            entries: [
                AppPopupMenuItem { text: "Harbour"; avatarName: "Harbour Works"; trailingText: "Owner" },
                AppPopupMenuItem { text: "Current"; leadingIcon: "check"; avatarName: "Current One" },
                AppPopupMenuItem { text: "Plain" }
            ]
        }
    }
    Component { id: spyComponent; SignalSpy {} }
    Component { id: entryComponent; AppPopupMenuItem {} }

    TestCase {
        name: "Popovers"
        when: windowShown

        function openBase() {
            const base = createTemporaryObject(baseComponent, root)
            mouseClick(base)
            verify(base.controller.isOpen)
            tryVerify(() => base.controller.progress === 1)
            return base
        }

        function test_base_opens_below_and_closes_on_the_barrier() {
            const base = openBase()
            compare(base.placement.side, PopoverLayout.Below)
            compare(base.panel.width, 350)
            compare(base.panel.x, 325)
            compare(base.panel.y, 68)
            // A tap outside the panel reaches the layer, not the page.
            mouseClick(root, 900, 700)
            verify(!base.controller.isOpen)
            verify(base.controller.present)
            tryVerify(() => !base.controller.present)
        }

        function test_base_escape_closes_and_other_keys_reach_the_content() {
            const base = openBase()
            tryVerify(() => base.panel.activeFocus || findChild(base.panel, "field").activeFocus)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Escape)
            verify(!base.controller.isOpen)
        }

        function test_base_reopen_while_closing_keeps_the_panel() {
            const base = openBase()
            base.controller.close()
            tryVerify(() => base.controller.progress < 0.7)
            // Taps during the closing motion land on the layer; code may still reopen.
            mouseClick(base)
            verify(!base.controller.isOpen)
            base.controller.open()
            tryVerify(() => base.controller.progress === 1)
            wait(250)
            verify(base.controller.present)
            verify(base.controller.isOpen)
        }

        function test_select_search_and_choice() {
            const select = createTemporaryObject(selectComponent, root)
            const chosen = createTemporaryObject(spyComponent, root, { target: select, signalName: "itemChosen" })
            select.controller.open()
            tryVerify(() => findChild(select.panel, "selectContent") !== null)
            const content = findChild(select.panel, "selectContent")
            content.search.search("  zz ")
            tryVerify(() => content.search.filteredItems.length === 0, 1000)
            const none = findChild(select.panel, "selectNoResults")
            verify(none.visible)
            compare(none.height, 200)
            // The "G" header matches itself; "A" is hidden.
            content.search.search("G")
            tryVerify(() => content.search.filteredItems.length === 3, 1000)
            compare(content.search.filteredItems[0].label, "G")
            content.search.search("gh")
            tryVerify(() => content.search.filteredItems.length === 1, 1000)
            content.choose(content.search.filteredItems[0])
            compare(chosen.count, 1)
            compare(chosen.signalArguments[0][0].value, "GH")
            verify(!select.controller.isOpen)
        }

        function test_menu_without_entries_opens_nothing() {
            const menu = createTemporaryObject(menuComponent, root)
            mouseClick(menu)
            verify(!menu.isOpen)
            verify(!menu.hasMenu)
        }

        function test_menu_toggles_and_honours_min_width() {
            root.pressed = ""
            const menu = createTemporaryObject(filledMenuComponent, root)
            mouseClick(menu)
            tryVerify(() => menu.isOpen)
            compare(menu.menu.width, 240)
            mouseClick(menu)
            tryVerify(() => !menu.isOpen)

            mouseClick(menu)
            tryVerify(() => menu.isOpen)
            const stay = menu.menu.itemAt(1)
            wait(50)
            mouseClick(stay)
            compare(root.pressed, "B")
            compare(menu.menu.itemAt(2).subMenu.title, "More")
            verify(menu.isOpen)
            mouseClick(menu.menu.itemAt(0))
            compare(root.pressed, "BA")
            tryVerify(() => !menu.isOpen)

            menu.enabled = false
            mouseClick(menu)
            verify(!menu.isOpen)
        }

        function test_a_closed_menu_lets_go_of_its_rows_before_their_entries_are_freed() {
            failOnWarning(/Cannot read property/)
            const menu = createTemporaryObject(menuComponent, root)
            const old = [entryComponent.createObject(menu, { text: "Old" })]
            menu.entries = old
            mouseClick(menu)
            tryVerify(() => menu.isOpen)
            mouseClick(menu.menu.itemAt(0))
            tryVerify(() => !menu.isOpen)
            verify(menu.menu !== null, "the closed menu is kept while its entries stay")
            // As the account menu rebuilds once closed: the new entries, then the old ones freed.
            menu.entries = [entryComponent.createObject(menu, { text: "New" })]
            compare(menu.menu, null)
            for (const o of old)
                o.destroy()
            wait(50)
            mouseClick(menu)
            tryVerify(() => menu.isOpen)
            compare(menu.menu.itemAt(0).text, "New")
        }

        function test_menu_rows_lead_with_an_avatar_unless_an_icon_and_end_in_their_label() {
            const menu = createTemporaryObject(avatarMenuComponent, root)
            mouseClick(menu)
            tryVerify(() => menu.isOpen)
            const avatar = findChild(menu.menu.itemAt(0), "menuRowAvatar")
            verify(avatar.visible)
            compare(avatar.initials, "HW")
            const label = findChild(menu.menu.itemAt(0), "menuRowTrailingText")
            verify(label.visible)
            compare(label.text, "Owner")
            verify(!findChild(menu.menu.itemAt(1), "menuRowAvatar").visible, "the check stands in for the avatar")
            verify(!findChild(menu.menu.itemAt(2), "menuRowAvatar").visible)
            verify(!findChild(menu.menu.itemAt(2), "menuRowTrailingText").visible)
            verify(menu.menu.itemAt(0).implicitWidth > menu.menu.itemAt(2).implicitWidth)
        }

        function test_popover_button_reports_cancel_and_value() {
            const button = createTemporaryObject(buttonComponent, root)
            const events = []
            button.opened.connect(() => events.push("opened"))
            button.selected.connect((v) => events.push("selected " + v))
            button.canceled.connect(() => events.push("canceled"))
            button.closed.connect(() => events.push("closed"))
            mouseClick(button)
            verify(button.isOpen)
            // Under a trigger in the right half: right edges line up, top on its bottom edge.
            tryCompare(button.popover.panel, "x", 600)
            compare(button.popover.panel.y, 140)
            mouseClick(root, 100, 700)
            tryVerify(() => events.length === 3)
            compare(events, ["opened", "canceled", "closed"])
            verify(!button.isOpen)

            tryVerify(() => !button.popover.controller.present)
            mouseClick(button)
            button.popover.done("thumbs up")
            tryVerify(() => events.length === 6)
            compare(events.slice(3), ["opened", "selected thumbs up", "closed"])

            button.anchor = "over"
            button.disabled = true
            mouseClick(button)
            verify(!button.isOpen)
        }
    }
}
