import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Pellum.Ui

// How the keyboard moves through the shared controls: Tab in reading order with the focus
// shown, a sheet or panel keeping Tab inside itself, and the focus given back when it closes.
TestCase {
    id: testCase
    name: "FocusOrder"
    when: windowShown

    Component {
        id: screen
        Window {
            id: win
            property alias first: first
            property alias field: field
            property alias box: box
            property alias chip: chip
            property alias icon: icon
            property alias disabledButton: disabledButton
            property alias last: last
            property alias select: select
            property alias sheet: sheet
            property alias sheetFirst: sheetFirst
            property alias sheetSecond: sheetSecond
            property alias keeper: keeper
            visible: true
            width: 700
            height: 700

            PopupFocusReturn { id: keeper; window: win }

            Column {
                x: 20
                y: 20
                width: 300
                spacing: 12
                AppButton { id: first; objectName: "first"; text: "Open the sheet"; pressHandler: () => sheet.open() }
                AppInputField { id: field; objectName: "field"; label: "E-mail" }
                AppCheckbox { id: box; objectName: "box"; label: "Remember me"; value: false }
                AppButton { id: disabledButton; objectName: "disabled"; text: "Later" }
                AppChip { id: chip; objectName: "chip"; label: "Unread"; type: "filter"; selectHandler: (v) => {} }
                AppIconButton { id: icon; objectName: "icon"; icon: "close"; label: "Close"; pressHandler: () => {} }
                AppSelectPopover {
                    id: select
                    objectName: "select"
                    width: 120
                    height: 32
                    accessibleName: "Weekly"
                    title: "Repeat"
                    items: [{ value: "w", label: "Weekly" }, { value: "m", label: "Monthly" }]
                    Rectangle { anchors.fill: parent; color: "silver" }
                }
                AppButton { id: last; objectName: "last"; text: "Done"; pressHandler: () => {} }
            }

            AppModalBottomSheet {
                id: sheet
                label: "Choose"
                Column {
                    width: 200
                    AppButton { id: sheetFirst; objectName: "sheetFirst"; text: "Keep"; pressHandler: () => {} }
                    AppButton { id: sheetSecond; objectName: "sheetSecond"; text: "Drop"; pressHandler: () => sheet.close() }
                }
            }
        }
    }

    Component {
        id: calendarScreen
        Window {
            property alias calendar: calendar
            property var picked: null
            visible: true
            width: 400
            height: 400
            AppMonthCalendar {
                id: calendar
                selected: ({ year: 2026, month: 3, day: 28 })
                today: ({ year: 2026, month: 3, day: 28 })
                firstDay: ({ year: 2026, month: 3, day: 27 })
                onDaySelected: (year, month, day) => picked = [year, month, day]
            }
        }
    }

    // The month is one Tab stop; the arrows move the marked day across weeks and months, not
    // before the first day that may be chosen, and Enter picks it.
    function test_theCalendarIsDrivenByTheKeyboard() {
        const w = createTemporaryObject(calendarScreen, null)
        w.requestActivate()
        tryVerify(() => w.active)
        const grid = findChild(w.calendar, "calendarMonthGrid")
        grid.forceActiveFocus()
        const ring = () => ringOf(findChild(w.calendar, "calendarDay" + w.calendar.cursor.day))
        verify(ring().visible, "the marked day shows the focus")
        const steps = [
            { key: Qt.Key_Right, day: [2026, 3, 29] },
            { key: Qt.Key_Down, day: [2026, 4, 5] },
            { key: Qt.Key_Up, day: [2026, 3, 29] },
            { key: Qt.Key_Left, day: [2026, 3, 28] },
            { key: Qt.Key_Left, day: [2026, 3, 27] },
            { key: Qt.Key_Left, day: [2026, 3, 27] },
            { key: Qt.Key_Up, day: [2026, 3, 27] },
        ]
        for (const step of steps) {
            keyClick(step.key)
            const c = w.calendar.cursor
            compare([c.year, c.month, c.day], step.day, "after key " + step.key)
            compare(w.calendar.shownMonth, step.day[1] - 1)
        }
        verify(ring().visible)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        compare(w.picked, [2026, 4, 3])
    }

    Component {
        id: notesScreen
        Window {
            property alias area: area
            visible: true
            width: 400
            height: 300
            Column {
                AppButton { objectName: "before"; text: "Back"; pressHandler: () => {} }
                TextArea {
                    id: area
                    objectName: "notes"
                    width: 300
                    height: 100
                    TabLeavesField { field: area }
                }
                AppButton { objectName: "after"; text: "Save"; pressHandler: () => {} }
            }
        }
    }

    // A multi-line field types no tab: Tab and Shift+Tab move on, and other keys still type.
    function test_tabLeavesAMultiLineField_data() {
        return [
            { tag: "tab", key: Qt.Key_Tab, modifiers: Qt.NoModifier, focus: "after" },
            { tag: "shift tab", key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier, focus: "before" },
        ]
    }
    function test_tabLeavesAMultiLineField(data) {
        const w = createTemporaryObject(notesScreen, null)
        w.requestActivate()
        tryVerify(() => w.active)
        w.area.forceActiveFocus()
        keyClick(Qt.Key_A)
        keyClick(data.key, data.modifiers)
        compare(focusName(w), data.focus)
        compare(w.area.text, "a")
    }

    function focusName(w) {
        const item = w.activeFocusItem
        if (!item)
            return "(none)"
        // A field's text input is inside the field; name it by the field.
        for (let at = item; at; at = at.parent) {
            if (at.objectName.length > 0)
                return at.objectName
        }
        return "(unnamed)"
    }

    function ringOf(item) {
        for (let i = 0; i < item.children.length; ++i) {
            if (item.children[i].objectName === "focusRing")
                return item.children[i]
        }
        return null
    }

    function test_tabFollowsTheReadingOrder_data() {
        return [
            { tag: "forwards", key: Qt.Key_Tab, order: ["field", "box", "chip", "icon", "select", "last", "first"] },
            { tag: "backwards", key: Qt.Key_Backtab, order: ["last", "select", "icon", "chip", "box", "field", "first"] },
        ]
    }
    // The disabled button is passed over; the last control leads back to the first.
    function test_tabFollowsTheReadingOrder(data) {
        const w = createTemporaryObject(screen, null)
        w.requestActivate()
        tryVerify(() => w.active)
        w.first.forceActiveFocus()
        const seen = []
        for (let i = 0; i < data.order.length; ++i) {
            keyClick(data.key)
            seen.push(focusName(w))
        }
        compare(seen, data.order)
    }

    function test_theFocusIsShown_data() {
        return [
            { tag: "button", item: "first" },
            { tag: "check box", item: "box" },
            { tag: "chip", item: "chip" },
            { tag: "icon button", item: "icon" },
            { tag: "select", item: "select" },
        ]
    }
    function test_theFocusIsShown(data) {
        const w = createTemporaryObject(screen, null)
        const item = w[data.item]
        const ring = ringOf(item)
        verify(ring !== null, "a focus ring")
        verify(!ring.visible)
        item.forceActiveFocus()
        tryVerify(() => ring.visible)
        w.last.forceActiveFocus()
        tryVerify(() => !ring.visible)
    }

    // Tab stays among the sheet's controls, and its close gives the focus back to the opener.
    function test_aSheetKeepsTheFocusAndGivesItBack() {
        const w = createTemporaryObject(screen, null)
        w.requestActivate()
        tryVerify(() => w.active)
        w.first.forceActiveFocus()
        keyClick(Qt.Key_Space)
        tryCompare(w.sheet, "opened", true)
        compare(w.keeper.held, w.first)
        const seen = []
        w.sheetFirst.forceActiveFocus()
        for (let i = 0; i < 4; ++i) {
            keyClick(Qt.Key_Tab)
            seen.push(focusName(w))
        }
        compare(seen, ["sheetSecond", "sheetFirst", "sheetSecond", "sheetFirst"])
        keyClick(Qt.Key_Escape)
        tryCompare(w.sheet, "visible", false)
        tryCompare(w.first, "activeFocus", true)
        compare(w.keeper.held, null)
    }

    // The select opens from the keyboard and hands the focus back on Escape.
    function test_aPanelOpensFromTheKeyboardAndGivesTheFocusBack() {
        const w = createTemporaryObject(screen, null)
        w.requestActivate()
        tryVerify(() => w.active)
        w.select.forceActiveFocus()
        keyClick(Qt.Key_Space)
        tryVerify(() => w.select.controller.isOpen)
        tryVerify(() => focusName(w) !== "select")
        keyClick(Qt.Key_Escape)
        tryVerify(() => !w.select.controller.present)
        tryCompare(w.select, "activeFocus", true)
    }

    // A focus the user put elsewhere while the sheet was open stays there.
    function test_aFocusMovedElsewhereStays() {
        const w = createTemporaryObject(screen, null)
        w.requestActivate()
        tryVerify(() => w.active)
        w.first.forceActiveFocus()
        w.sheet.open()
        tryCompare(w.sheet, "opened", true)
        w.field.forceFieldFocus()
        tryVerify(() => focusName(w) === "field")
        w.sheet.close()
        tryCompare(w.sheet, "visible", false)
        compare(focusName(w), "field")
        verify(!w.first.activeFocus)
    }

    Component { id: otherWindow; Window { visible: true; width: 100; height: 100 } }

    // Another window taking the keyboard while the sheet is open leaves the focus in the
    // sheet: it is there again when the window comes back, and the opener still waits.
    function test_anotherWindowDoesNotTakeTheFocusOutOfTheSheet() {
        const w = createTemporaryObject(screen, null)
        w.requestActivate()
        tryVerify(() => w.active)
        w.first.forceActiveFocus()
        w.sheet.open()
        tryCompare(w.sheet, "opened", true)
        w.sheetFirst.forceActiveFocus()
        const other = createTemporaryObject(otherWindow, null)
        other.requestActivate()
        tryVerify(() => other.active && !w.active)
        w.requestActivate()
        tryVerify(() => w.active)
        tryVerify(() => focusName(w) === "sheetFirst", 5000, "focus on " + focusName(w))
        compare(w.keeper.held, w.first)
        keyClick(Qt.Key_Escape)
        tryCompare(w.sheet, "visible", false)
        tryCompare(w.first, "activeFocus", true)
    }

    // A control gone or hidden while the sheet was open is not given the focus.
    function test_aHiddenOpenerIsLeftAlone() {
        const w = createTemporaryObject(screen, null)
        w.requestActivate()
        tryVerify(() => w.active)
        w.first.forceActiveFocus()
        w.sheet.open()
        tryCompare(w.sheet, "opened", true)
        compare(w.keeper.held, w.first)
        w.first.visible = false
        w.sheet.close()
        tryCompare(w.sheet, "visible", false)
        verify(!w.first.activeFocus)
        compare(w.keeper.held, null)
    }
}
