import QtQuick
import QtTest
import Pellum.App.Shell
import Pellum.Test

// A screen reader reads each sidebar entry as the entry shows itself, knows which one is the
// open destination, and opens an entry with its press action as a click would.
Item {
    id: root
    width: 300
    height: 200

    property int taps: 0

    Component { id: entry; SidebarItem { width: 240; onTapped: root.taps += 1 } }

    TestCase {
        name: "SidebarAccessibility"
        when: windowShown

        function init() { root.taps = 0 }

        function test_entries_data() {
            return [
                { tag: "plain", props: { icon: "search", label: "Search", shortcutHint: "Ctrl+K" },
                  name: "Search", description: "Ctrl+K", selected: false },
                { tag: "selected with unread chats", props: { icon: "chat", label: "Chats", selected: true, badgeCount: 3,
                                                             badgeText: "{} unread" },
                  name: "Chats, 3 unread", description: "", selected: true },
                { tag: "collection to review", props: { icon: "folder", label: "Leads", isChild: true, badgeCount: 2,
                                                        badgeText: "{} to review" },
                  name: "Leads, 2 to review", description: "", selected: false },
                { tag: "count without a text", props: { icon: "bolt", label: "Autopilot", badgeCount: 4 },
                  name: "Autopilot, 4", description: "", selected: false },
                { tag: "dot", props: { icon: "auto_awesome", label: "AI", showDot: true },
                  name: "AI, New activity", description: "", selected: false },
                { tag: "compact keeps the name", props: { icon: "chat", label: "Chats", compact: true, badgeCount: 120,
                                                          badgeText: "{} unread" },
                  name: "Chats, 120 unread", description: "", selected: false },
            ]
        }
        function test_entries(data) {
            const item = createTemporaryObject(entry, root, data.props)
            compare(AccessibilityProbe.role(item), "ListItem")
            compare(AccessibilityProbe.name(item), data.name)
            compare(AccessibilityProbe.description(item), data.description)
            const states = AccessibilityProbe.states(item)
            verify(states.indexOf("focusable") >= 0, states)
            compare(states.indexOf("selected") >= 0, data.selected, states)
            // The label, badge and hint are in the name, not read again as texts of their own.
            compare(AccessibilityProbe.tree(item), ["ListItem: " + data.name])
            verify(AccessibilityProbe.doAction(item, "Press"))
            compare(root.taps, 1)
        }

        function test_groupToggleSaysWhatItDoes() {
            const item = createTemporaryObject(entry, root, { icon: "folder", label: "Collections", hasGroup: true, groupOpen: true })
            const tree = AccessibilityProbe.tree(item)
            compare(tree, ["ListItem: Collections", "  Button: Collapse Collections"])
            item.groupOpen = false
            compare(AccessibilityProbe.tree(item)[1], "  Button: Expand Collections")
        }

        function test_keyboardOpensTheFocusedEntry() {
            const item = createTemporaryObject(entry, root, { icon: "chat", label: "Chats" })
            item.forceActiveFocus()
            verify(AccessibilityProbe.states(item).indexOf("focused") >= 0)
            keyClick(Qt.Key_Return)
            compare(root.taps, 1)
        }
    }
}
