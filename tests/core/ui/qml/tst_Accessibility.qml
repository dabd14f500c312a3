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

        function test_missingNameWarns() {
            AccessibleNames.warns = true
            ignoreWarning(/AppIconButton unnamedButton in .* has no accessible name/)
            make(iconButton, { icon: "add", objectName: "unnamedButton", pressHandler: root.countPress })
            AccessibleNames.warns = false
        }
    }
}
