import QtQuick
import QtTest
import Pellum.Ui
import Pellum.Test

// What a screen reader reads of each shared control: role, name, description, states and
// the actions it can run. Each family is a table of controls and what they must expose.
Item {
    id: root
    width: 600
    height: 600

    property int presses: 0
    property var requested: undefined
    function countPress() { presses += 1 }

    Component { id: button; AppButton {} }
    Component { id: iconButton; AppIconButton {} }
    Component { id: chip; AppChip {} }
    Component { id: checkbox; AppCheckbox { onChangeRequested: (next) => root.requested = next } }
    Component { id: inputField; AppInputField { width: 300 } }
    Component { id: otpField; AppOtpField { width: 400 } }
    Component { id: progressBar; AppProgressBar {} }
    Component { id: circularProgress; AppCircularProgress {} }
    Component { id: spinner; Spinner {} }
    Component { id: avatar; AppAvatar { name: "Anna Hoffmann" } }
    Component { id: popoverButton; AppPopoverButton { Rectangle { width: 20; height: 20 } } }
    Component { id: popupMenu; AppPopupMenu { Rectangle { width: 20; height: 20 } } }
    Component {
        id: filledMenu
        AppPopupMenu {
            width: 20
            height: 20
            tooltip: "Options"
            entries: [
                AppPopupMenuItem { text: "Rename"; leadingIcon: "edit"; pressHandler: root.countPress },
                AppPopupMenuItem { text: "Archive"; enabled: false; pressHandler: root.countPress },
                AppPopupMenuDivider {},
                AppPopupMenuItem { text: "Pin"; closeOnActivate: false; pressHandler: root.countPress },
                AppPopupMenuItem { text: "Transfer"; avatarName: "Anna Hoffmann"; trailingText: "Owner" },
                AppPopupSubmenu { text: "Move to"; AppPopupMenuItem { text: "Inbox" } }
            ]
        }
    }
    SnackbarHost { id: host; width: root.width }
    Component {
        id: confirmation
        AppConfirmationDialog { title: "Leave the workspace?"; message: "Unsent messages are lost."; confirmButtonText: "Leave" }
    }
    Component { id: sheet; AppModalBottomSheet { label: "Choose a country"; Item { width: 100; height: 100 } } }
    Component { id: emptyPanel; Item { implicitWidth: 10; implicitHeight: 10 } }
    Component { id: text; AppText {} }
    Component {
        id: calendar
        AppMonthCalendar { selected: ({ year: 2026, month: 3, day: 14 }); today: ({ year: 2026, month: 3, day: 14 }) }
    }
    Component { id: countryField; CountryPickerField { label: "Your country"; hintText: "Select the country you live in" } }
    Component { id: decoration; Item { AppSkeleton {} AppDivider {} AppIcon { name: "star" } PellumBuddy {} } }
    Component { id: video; MatrixVideo { width: 240; height: 180; fileName: "holiday.mp4"; onTapped: root.countPress() } }
    Component {
        id: map
        AppMapView { width: 300; height: 200; initialZoom: 6; initialCenter: ({ lat: 46, lng: 7 }); markers: [] }
    }
    Component { id: phoneInput; AppPhoneInput { width: 320; label: "Phone" } }
    Component { id: tooltip; AppTooltip { width: 40; height: 40; message: "Counts only reviewed records"; Item { anchors.fill: parent } } }
    Component {
        id: hoverCard
        HoverCardAnchor {
            width: 120; height: 30
            accessibleName: "Anna Hoffmann"
            card: Component { Rectangle { property var handle: null; width: 200; height: 60 } }
        }
    }

    TestCase {
        name: "Accessibility"
        when: windowShown

        function make(component, props) {
            const item = createTemporaryObject(component, root, props)
            verify(item, "created")
            return item
        }
        function hasAll(list, wanted) { return wanted.every((s) => list.indexOf(s) >= 0) }
        function hasNone(list, unwanted) { return unwanted.every((s) => list.indexOf(s) < 0) }

        function init() {
            root.presses = 0
            root.requested = undefined
        }

        function test_buttons_data() {
            return [
                { tag: "labelled button", component: button, props: { text: "Get started", pressHandler: root.countPress },
                  role: "Button", name: "Get started", description: "", states: ["focusable"], presses: 1 },
                { tag: "labelled button with tooltip", component: button,
                  props: { text: "Send", tooltip: "Send the message", pressHandler: root.countPress },
                  role: "Button", name: "Send", description: "Send the message", states: ["focusable"], presses: 1 },
                { tag: "icon-only button from tooltip", component: button, props: { icon: "add", tooltip: "New chat", pressHandler: root.countPress },
                  role: "Button", name: "New chat", description: "", states: ["focusable"], presses: 1 },
                { tag: "button without handler", component: button, props: { text: "Later" },
                  role: "Button", name: "Later", description: "", states: [], presses: 0 },
                { tag: "loading button", component: button, props: { text: "Save", isLoading: true, pressHandler: root.countPress },
                  role: "Button", name: "Save", description: "", states: [], presses: 0 },
                { tag: "icon button named by tooltip", component: iconButton,
                  props: { icon: "close", tooltip: "Close", pressHandler: root.countPress },
                  role: "Button", name: "Close", description: "", states: ["focusable"], presses: 1 },
                { tag: "icon button named by label", component: iconButton,
                  props: { icon: "more_vert", label: "More", tooltip: "More actions", pressHandler: root.countPress },
                  role: "Button", name: "More", description: "More actions", states: ["focusable"], presses: 1 },
                { tag: "disabled icon button", component: iconButton,
                  props: { icon: "send", label: "Send", disabled: true, pressHandler: root.countPress },
                  role: "Button", name: "Send", description: "", states: [], presses: 0 },
                { tag: "action chip", component: chip, props: { label: "Retry", pressHandler: root.countPress },
                  role: "Button", name: "Retry", description: "", states: ["focusable"], presses: 1 },
                { tag: "popover button", component: popoverButton, props: { tooltip: "Filter" },
                  role: "Button", name: "Filter", description: "", states: ["focusable"], presses: 0 },
                { tag: "menu trigger", component: popupMenu, props: { tooltip: "Options" },
                  role: "ButtonMenu", name: "Options", description: "", states: [], presses: 0 },
            ]
        }
        function test_buttons(data) {
            const item = make(data.component, data.props)
            compare(AccessibilityProbe.role(item), data.role)
            compare(AccessibilityProbe.name(item), data.name)
            compare(AccessibilityProbe.description(item), data.description)
            const states = AccessibilityProbe.states(item)
            verify(hasAll(states, data.states), "states " + states)
            if (data.states.indexOf("focusable") < 0)
                verify(hasNone(states, ["focusable"]), "not focusable: " + states)
            verify(AccessibilityProbe.actions(item).indexOf("Press") >= 0, "press action: " + AccessibilityProbe.actions(item))
            verify(AccessibilityProbe.doAction(item, "Press"))
            compare(root.presses, data.presses)
        }

        // The label text inside a button is its name, not a second node a reader would repeat.
        function test_buttonLabelIsNotReadTwice() {
            const item = make(button, { text: "Get started", icon: "arrow_forward", pressHandler: root.countPress })
            compare(AccessibilityProbe.tree(item), ["Button: Get started"])
        }

        function test_popoverButtonTellsItIsOpen() {
            const item = make(popoverButton, { tooltip: "Filter", contentComponent: emptyPanel })
            verify(hasNone(AccessibilityProbe.states(item), ["pressed"]))
            item.openPopover()
            tryVerify(() => item.isOpen)
            verify(hasAll(AccessibilityProbe.states(item), ["pressed"]), AccessibilityProbe.states(item))
        }

        // An open menu reads as a menu of its entries, each one item named by its label and
        // described by its muted end label (the drawn icon, avatar and labels are its
        // picture), the divider as a separator; an entry's press does what a tap does, and
        // nothing on a disabled entry.
        function test_menuEntriesReadAsMenuItems() {
            const item = make(filledMenu, {})
            item.open()
            tryVerify(() => item.isOpen && item.menu.opened)
            const menu = item.menu
            compare(AccessibilityProbe.role(menu.contentItem.parent), "PopupMenu")
            const expected = [
                { role: "MenuItem", name: "Rename", description: "" },
                { role: "MenuItem", name: "Archive", description: "" },
                { role: "Separator", name: "", description: "" },
                { role: "MenuItem", name: "Pin", description: "" },
                { role: "MenuItem", name: "Transfer", description: "Owner" },
                { role: "MenuItem", name: "Move to", description: "" },
            ]
            compare(menu.count, expected.length)
            for (let i = 0; i < expected.length; ++i) {
                const row = menu.itemAt(i)
                const want = expected[i]
                compare(AccessibilityProbe.role(row), want.role, "entry " + i)
                compare(AccessibilityProbe.name(row), want.name, "entry " + i)
                compare(AccessibilityProbe.description(row), want.description, "entry " + i)
                compare(AccessibilityProbe.tree(row).length, 1, AccessibilityProbe.tree(row))
            }
            verify(AccessibilityProbe.doAction(menu.itemAt(3), "Press"))
            compare(root.presses, 1)
            verify(menu.visible, "an entry that keeps the menu open keeps it open")
            AccessibilityProbe.doAction(menu.itemAt(1), "Press")
            compare(root.presses, 1)
            verify(AccessibilityProbe.doAction(menu.itemAt(0), "Press"))
            compare(root.presses, 2)
            tryVerify(() => !item.isOpen)
        }

        function test_toggles_data() {
            return [
                { tag: "unchecked box", component: checkbox, props: { label: "Remember me", value: false },
                  role: "CheckBox", name: "Remember me", states: ["checkable", "focusable"], absent: ["checked", "mixed"], next: true },
                { tag: "checked box", component: checkbox, props: { label: "Remember me", value: true },
                  role: "CheckBox", name: "Remember me", states: ["checkable", "checked"], absent: ["mixed"], next: false },
                { tag: "mixed box", component: checkbox, props: { label: "All", value: null, tristate: true },
                  role: "CheckBox", name: "All", states: ["checkable", "mixed"], absent: ["checked"], next: false },
                { tag: "disabled box", component: checkbox, props: { label: "Locked", value: false, enabled: false },
                  role: "CheckBox", name: "Locked", states: ["checkable"], absent: ["focusable"], next: undefined },
                { tag: "selected filter chip", component: chip,
                  props: { label: "Unread", type: "filter", selected: true, selectHandler: (v) => root.requested = v },
                  role: "CheckBox", name: "Unread", states: ["checkable", "checked", "focusable"], absent: [], next: false },
                { tag: "choice chip", component: chip,
                  props: { label: "Weekly", type: "choice", selected: false, selectHandler: (v) => root.requested = v },
                  role: "RadioButton", name: "Weekly", states: ["checkable"], absent: ["checked"], next: true },
            ]
        }
        function test_toggles(data) {
            const item = make(data.component, data.props)
            compare(AccessibilityProbe.role(item), data.role)
            compare(AccessibilityProbe.name(item), data.name)
            const states = AccessibilityProbe.states(item)
            verify(hasAll(states, data.states), "states " + states)
            verify(hasNone(states, data.absent), "states " + states)
            verify(AccessibilityProbe.doAction(item, "Toggle"), "toggle action: " + AccessibilityProbe.actions(item))
            compare(root.requested, data.next)
        }

        function test_fields_data() {
            return [
                { tag: "labelled field", props: { label: "E-mail", hintText: "name@example.com" },
                  name: "E-mail", description: "name@example.com", states: ["editable", "focusable"], absent: ["password"] },
                { tag: "hint only", props: { hintText: "Search" },
                  name: "Search", description: "", states: ["editable"], absent: [] },
                { tag: "with error", props: { label: "E-mail", hintText: "name@example.com", errorText: "Enter a valid e-mail" },
                  name: "E-mail", description: "Enter a valid e-mail", states: ["editable"], absent: [] },
                { tag: "password", props: { label: "Password", fieldType: InputStyle.Password },
                  name: "Password", description: "", states: ["editable", "password"], absent: [] },
                { tag: "disabled", props: { label: "E-mail", enabled: false },
                  name: "E-mail", description: "", states: [], absent: ["editable"] },
            ]
        }
        function test_fields(data) {
            const item = make(inputField, data.props)
            compare(AccessibilityProbe.role(item.input), "EditableText")
            compare(AccessibilityProbe.name(item.input), data.name)
            compare(AccessibilityProbe.description(item.input), data.description)
            const states = AccessibilityProbe.states(item.input)
            verify(hasAll(states, data.states), "states " + states)
            verify(hasNone(states, data.absent), "states " + states)
        }

        function test_fieldFocusIsReported() {
            const item = make(inputField, { label: "E-mail" })
            item.forceFieldFocus()
            tryVerify(() => AccessibilityProbe.states(item.input).indexOf("focused") >= 0)
        }

        function test_passwordToggleIsNamedForWhatItDoes() {
            const item = make(inputField, { label: "Password", fieldType: InputStyle.Password })
            const toggle = findChild(item, "visibilityToggle")
            compare(AccessibilityProbe.name(toggle), "Show password")
            verify(AccessibilityProbe.doAction(toggle, "Press"))
            compare(AccessibilityProbe.name(toggle), "Hide password")
            verify(AccessibilityProbe.states(item.input).indexOf("password") < 0)
        }

        function test_codeFieldIsOneVisibleField() {
            const item = make(otpField, { label: "Code", text: "12" })
            compare(AccessibilityProbe.role(item.input), "EditableText")
            compare(AccessibilityProbe.name(item.input), "Code")
            verify(hasNone(AccessibilityProbe.states(item.input), ["invisible"]), AccessibilityProbe.states(item.input))
            // The drawn digits are the field's picture, not texts of their own.
            const boxes = AccessibilityProbe.tree(item).filter((line) => line.indexOf("StaticText") >= 0)
            compare(boxes, [])
        }

        function test_progress_data() {
            return [
                { tag: "bar", component: progressBar, props: { value: 0.4 }, value: "0.4" },
                { tag: "ring", component: circularProgress, props: {}, value: undefined },
                { tag: "spinner", component: spinner, props: {}, value: undefined },
            ]
        }
        function test_progress(data) {
            const item = make(data.component, data.props)
            compare(AccessibilityProbe.role(item), "ProgressBar")
            // Qt Quick 6.4 offers no value interface for a QML item, so the bar's name carries it.
            compare(AccessibilityProbe.name(item), data.value !== undefined ? data.value : "Loading")
        }

        function test_display_data() {
            return [
                { tag: "avatar", component: avatar, props: {}, tree: ["Graphic: Anna Hoffmann"] },
                { tag: "decoration", component: decoration, props: {}, tree: ["Client: "] },
                { tag: "text", component: text, props: { text: "Sign in using email" }, tree: ["StaticText: Sign in using email"] },
                { tag: "styled text without its markup", component: text,
                  props: { text: "<b>Anna</b> is typing", textFormat: Text.StyledText }, tree: ["StaticText: Anna is typing"] },
            ]
        }
        function test_display(data) {
            const item = make(data.component, data.props)
            if (data.component === decoration)
                item.Accessible.role = Accessible.Client
            compare(AccessibilityProbe.tree(item), data.tree)
        }

        function test_dialogIsAScopeNamedByItsTitle() {
            const dialog = make(confirmation, {})
            dialog.open()
            tryCompare(dialog, "opened", true)
            const card = findChild(dialog.contentItem, "confirmationCard") || dialog.contentItem
            compare(AccessibilityProbe.role(card), "Dialog")
            compare(AccessibilityProbe.name(card), "Leave the workspace?")
            compare(AccessibilityProbe.description(card), "Unsent messages are lost.")
            verify(AccessibilityProbe.tree(card).indexOf("  Button: Leave") >= 0, AccessibilityProbe.tree(card))
        }

        function test_sheetIsAScopeNamedByItsLabel() {
            const bottomSheet = make(sheet, {})
            bottomSheet.open()
            tryCompare(bottomSheet, "opened", true)
            compare(AccessibilityProbe.role(bottomSheet.contentItem), "Dialog")
            compare(AccessibilityProbe.name(bottomSheet.contentItem), "Choose a country")
        }

        function test_snackbarIsAnAlertWithAnActionAndAClose() {
            let undone = 0
            Snackbars.showInfo("Message deleted", "Undo", function () { undone += 1 })
            tryCompare(host.bar, "visible", true)
            compare(AccessibilityProbe.role(host.bar), "AlertMessage")
            compare(AccessibilityProbe.name(host.bar), "Message deleted")
            const action = findChild(host.bar, "snackbarAction")
            compare(AccessibilityProbe.role(action), "Button")
            compare(AccessibilityProbe.name(action), "Undo")
            verify(AccessibilityProbe.doAction(action, "Press"))
            compare(undone, 1)
            Snackbars.showInfo("Saved")
            tryCompare(Snackbars, "message", "Saved")
            const close = findChild(host.bar, "snackbarClose")
            compare(AccessibilityProbe.name(close), "Close")
            verify(AccessibilityProbe.doAction(close, "Press"))
            tryCompare(host.bar, "visible", false)
        }

        function test_countryFieldIsAComboBoxNamedByItsChoice() {
            const field = make(countryField, {})
            tryVerify(() => field.active)
            compare(AccessibilityProbe.role(field), "ComboBox")
            compare(AccessibilityProbe.name(field), "Select the country you live in")
            compare(AccessibilityProbe.description(field), "Your country")
            field.selectedCode = "DE"
            tryVerify(() => field.hasCountry)
            compare(AccessibilityProbe.name(field), field.found.name)
            verify(field.found.name.length > 0)
            verify(AccessibilityProbe.actions(field).indexOf("Press") >= 0)
            compare(AccessibilityProbe.tree(field).length, 1, AccessibilityProbe.tree(field))
        }

        // The month arrows are named and page the month, by click and by accessible action.
        function test_calendarArrowsPageTheMonth() {
            const cal = make(calendar, {})
            const next = findChild(cal, "calendarNext")
            const previous = findChild(cal, "calendarPrevious")
            compare(AccessibilityProbe.name(next), "Next month")
            compare(AccessibilityProbe.name(previous), "Previous month")
            compare(cal.shownMonth, 2)
            verify(AccessibilityProbe.doAction(next, "Press"))
            compare(cal.shownMonth, 3)
            mouseClick(previous)
            compare(cal.shownMonth, 2)
        }

        // Each day reads as its full date, the chosen one selected; a press picks it as a tap does.
        function test_calendarDaysReadAsDates() {
            const cal = make(calendar, { firstDay: { year: 2026, month: 3, day: 10 } })
            compare(AccessibilityProbe.role(cal), "Grouping")
            compare(AccessibilityProbe.name(cal), "Calendar")
            let picked = null
            cal.daySelected.connect((y, m, d) => picked = [y, m, d])
            const chosen = findChild(cal, "calendarDay14")
            compare(AccessibilityProbe.role(chosen), "Button")
            compare(AccessibilityProbe.name(chosen), new Date(2026, 2, 14).toLocaleDateString(Qt.locale(), Locale.LongFormat))
            compare(AccessibilityProbe.description(chosen), "Today")
            verify(hasAll(AccessibilityProbe.states(chosen), ["focusable", "selectable", "selected"]), AccessibilityProbe.states(chosen))
            const other = findChild(cal, "calendarDay20")
            verify(hasNone(AccessibilityProbe.states(other), ["selected"]), AccessibilityProbe.states(other))
            verify(AccessibilityProbe.doAction(other, "Press"))
            compare(picked, [2026, 3, 20])
            // Before the first day that may be chosen: read, but neither focusable nor picked.
            picked = null
            const early = findChild(cal, "calendarDay5")
            verify(hasNone(AccessibilityProbe.states(early), ["focusable"]), AccessibilityProbe.states(early))
            AccessibilityProbe.doAction(early, "Press")
            compare(picked, null)
            // Every day of the month reads once; the days of the months around and the numbers
            // drawn in the cells do not.
            const lines = AccessibilityProbe.tree(cal).map((line) => line.trim())
            const dayName = (m, d) => "Button: " + new Date(2026, m, d).toLocaleDateString(Qt.locale(), Locale.LongFormat)
            for (let d = 1; d <= 31; ++d)
                compare(lines.filter((line) => line === dayName(2, d)).length, 1, dayName(2, d))
            compare(lines.filter((line) => line === dayName(1, 28) || line === dayName(3, 1)), [])
            compare(lines.filter((line) => /^StaticText: \d+$/.test(line)), [])
        }

        function test_calendarYearListReadsAndPicks() {
            const cal = make(calendar, {})
            const toggle = findChild(cal, "calendarYearToggle")
            compare(AccessibilityProbe.role(toggle), "Button")
            compare(AccessibilityProbe.name(toggle), Qt.locale().standaloneMonthName(2) + " 2026")
            compare(AccessibilityProbe.description(toggle), "Choose a year")
            compare(AccessibilityProbe.tree(toggle).length, 1, AccessibilityProbe.tree(toggle))
            verify(AccessibilityProbe.doAction(toggle, "Press"))
            tryVerify(() => cal.yearListOpen)
            verify(hasAll(AccessibilityProbe.states(toggle), ["pressed"]), AccessibilityProbe.states(toggle))
            const list = findChild(cal, "calendarYearList")
            compare(AccessibilityProbe.role(list), "List")
            tryVerify(() => findChild(cal, "calendarYear2026") !== null)
            const current = findChild(cal, "calendarYear2026")
            compare(AccessibilityProbe.name(current), "2026")
            verify(hasAll(AccessibilityProbe.states(current), ["selected"]), AccessibilityProbe.states(current))
            const next = findChild(cal, "calendarYear2027")
            verify(AccessibilityProbe.doAction(next, "Press"))
            compare(cal.shownYear, 2027)
            verify(!cal.yearListOpen)
        }

        function test_videoStillIsAButtonThatOpensIt() {
            const item = make(video, { durationMs: 83000 })
            compare(AccessibilityProbe.role(item), "Button")
            compare(AccessibilityProbe.name(item), "Video, 01:23")
            compare(AccessibilityProbe.description(item), "holiday.mp4")
            compare(AccessibilityProbe.tree(item), ["Button: Video, 01:23"])
            verify(AccessibilityProbe.doAction(item, "Press"))
            compare(root.presses, 1)
        }

        function test_maps_data() {
            return [
                { tag: "static with an action", props: { type: "static", tapAction: root.countPress, label: "Brandenburger Tor" },
                  role: "Button", name: "Brandenburger Tor", presses: 1 },
                { tag: "static without an action", props: { type: "static" }, role: "Graphic", name: "Map", presses: 0 },
                { tag: "dynamic", props: { type: "dynamic", tapAction: root.countPress }, role: "Graphic", name: "Map", presses: 0 },
            ]
        }
        function test_maps(data) {
            const item = make(map, data.props)
            compare(AccessibilityProbe.role(item), data.role)
            compare(AccessibilityProbe.name(item), data.name)
            AccessibilityProbe.doAction(item, "Press")
            compare(root.presses, data.presses)
            // The credits open by their accessible action and read as links.
            const credits = findChild(item, "attribution").children[0]
            compare(AccessibilityProbe.name(credits), "Map credits")
            verify(AccessibilityProbe.doAction(credits, "Press"))
            tryVerify(() => AccessibilityProbe.tree(item).some((line) => line.indexOf("Link: ") >= 0), 5000,
                      AccessibilityProbe.tree(item).join("\n"))
        }

        function test_phoneCountryIsAComboBoxThatOpensTheList() {
            const input = make(phoneInput, {})
            tryVerify(() => !input.phoneState.initializing && input.rows.length > 0)
            const select = findChild(input, "phoneCountryPopup")
            tryVerify(() => select.selectedItem !== null)
            compare(AccessibilityProbe.role(select), "ComboBox")
            compare(AccessibilityProbe.name(select), select.selectedItem.label)
            verify(AccessibilityProbe.name(select).indexOf("(+") > 0, AccessibilityProbe.name(select))
            compare(AccessibilityProbe.description(select), "Country code")
            // The flag and the dial code are the box's picture.
            compare(AccessibilityProbe.tree(select).length, 1, AccessibilityProbe.tree(select))
            verify(AccessibilityProbe.doAction(select, "Press"))
            tryVerify(() => select.controller.isOpen)
            compare(AccessibilityProbe.role(select.panel), "Dialog")
            compare(AccessibilityProbe.name(select.panel), "Select Country")
            select.controller.close()
            tryVerify(() => !select.controller.present)
        }

        function test_tooltipAnchorShowsItsMessage() {
            const item = make(tooltip, {})
            compare(AccessibilityProbe.role(item), "Button")
            compare(AccessibilityProbe.name(item), "Counts only reviewed records")
            verify(AccessibilityProbe.doAction(item, "Press"))
            tryVerify(() => item.isVisible)
            const text = item.bubble.contentItem
            compare(AccessibilityProbe.role(text), "ToolTip")
            compare(AccessibilityProbe.name(text), "Counts only reviewed records")
            item.hide()
        }

        function test_hoverCardOpensPinnedByItsAction() {
            const anchor = make(hoverCard, {})
            compare(AccessibilityProbe.role(anchor), "Button")
            compare(AccessibilityProbe.name(anchor), "Anna Hoffmann")
            verify(hasNone(AccessibilityProbe.states(anchor), ["pressed"]))
            verify(AccessibilityProbe.doAction(anchor, "Press"))
            tryVerify(() => anchor.popup.opened)
            verify(anchor.hoverState.pinned)
            verify(hasAll(AccessibilityProbe.states(anchor), ["pressed"]), AccessibilityProbe.states(anchor))
            const body = findChild(anchor.popup.contentItem, "hoverCardBody") || anchor.popup.contentItem
            compare(AccessibilityProbe.role(body), "Dialog")
            compare(AccessibilityProbe.name(body), "Anna Hoffmann")
            verify(AccessibilityProbe.doAction(anchor, "Press"))
            tryVerify(() => !anchor.popup.visible)
            verify(!anchor.hoverState.pinned)
        }

        function test_missingNameWarns() {
            AccessibleNames.warns = true
            ignoreWarning(/AppIconButton unnamedButton in .* has no accessible name/)
            make(iconButton, { icon: "add", objectName: "unnamedButton", pressHandler: root.countPress })
            AccessibleNames.warns = false
        }
    }
}
