import QtQuick
import QtTest
import Pellum.Ui

// The question controls of the assistant's cards: the pill's colours by its inputs, its
// strength without an action, the marks when selected or not, the step chip's check and
// the option rows without an action.
Item {
    id: root
    width: 500
    height: 400

    Component { id: pillComponent; VarnelChoicePill {} }
    Component { id: markComponent; VarnelAskMark {} }
    Component { id: chipComponent; VarnelStepChip {} }
    Component { id: askRowComponent; VarnelAskOptionRow { width: 300 } }
    Component { id: optionRowComponent; VarnelOptionRow { width: 300 } }

    TestCase {
        name: "QuestionControls"
        when: windowShown

        function noop() {}

        function test_pillColours_data() {
            const c = Theme.colors
            return [
                { tag: "primary destructive", props: { primary: true, destructive: true, selected: true },
                  fill: c.error, label: c.onError, border: false },
                { tag: "primary", props: { primary: true, selected: false }, fill: c.primary, label: c.onPrimary, border: false },
                { tag: "selected", props: { selected: true, destructive: true }, fill: c.tertiaryContainer,
                  label: c.onTertiaryContainer, border: false },
                { tag: "not selected", props: { selected: false }, fill: c.surface, label: c.onSurface, border: true },
                { tag: "destructive, no toggle", props: { destructive: true }, fill: Qt.rgba(0, 0, 0, 0), label: c.error, border: true },
                { tag: "plain", props: {}, fill: Qt.rgba(0, 0, 0, 0), label: c.onPrimaryContainer, border: true },
            ]
        }
        function test_pillColours(data) {
            const props = Object.assign({ label: "Go", pressHandler: noop }, data.props)
            const pill = createTemporaryObject(pillComponent, root, props)
            verify(Qt.colorEqual(pill.color, data.fill), pill.color + " is not " + data.fill)
            verify(Qt.colorEqual(pill.labelColor, data.label), pill.labelColor + " is not " + data.label)
            verify(Qt.colorEqual(findChild(pill, "varnelChoicePillLabel").color, data.label))
            compare(pill.border.width > 0, data.border)
            if (data.border)
                verify(Qt.colorEqual(pill.border.color, Theme.colors.outlineVariant))
        }

        function test_pillStrength_data() {
            return [
                { tag: "with an action and an icon", props: { pressHandler: noop, icon: "check" }, opacity: 1, spinner: false, icon: true },
                { tag: "without an action", props: {}, opacity: 0.5, spinner: false, icon: false },
                { tag: "busy without an action", props: { busy: true, icon: "check" }, opacity: 1, spinner: true, icon: false },
            ]
        }
        function test_pillStrength(data) {
            const pill = createTemporaryObject(pillComponent, root, Object.assign({ label: "Next" }, data.props))
            compare(pill.opacity, data.opacity)
            compare(findChild(pill, "varnelChoicePillSpinner").visible, data.spinner)
            // The spinner stands in the icon's place.
            compare(findChild(pill, "varnelChoicePillIcon").visible, data.icon)
            verify(pill.height === 32)
        }

        function test_pillPressRunsItsActionUnlessBusy() {
            let pressed = 0
            const pill = createTemporaryObject(pillComponent, root, { label: "Next", pressHandler: function () { pressed++ } })
            mouseClick(pill)
            compare(pressed, 1)
            pill.busy = true
            mouseClick(pill)
            verify(!pill.press())
            compare(pressed, 1)
        }

        function test_marks_data() {
            return [
                { tag: "one answer, selected", multi: false, selected: true, accent: false },
                { tag: "one answer, not selected", multi: false, selected: false, accent: false },
                { tag: "several answers, selected, accent", multi: true, selected: true, accent: true },
                { tag: "several answers, not selected", multi: true, selected: false, accent: false },
            ]
        }
        function test_marks(data) {
            const mark = createTemporaryObject(markComponent, root, { multi: data.multi, selected: data.selected,
                                                                         accent: data.accent })
            const fill = data.accent ? Theme.colors.tertiary : Theme.colors.primary
            // The colours settle within the 150 ms animation.
            tryVerify(() => Qt.colorEqual(mark.color, data.selected ? fill : Qt.rgba(0, 0, 0, 0)), 1000)
            verify(Qt.colorEqual(mark.border.color, data.selected ? fill : Theme.colors.outline))
            compare(mark.radius, data.multi ? 4 : 9)
            const inner = findChild(mark, data.multi ? "varnelAskMarkCheck" : "varnelAskMarkDot")
            verify(inner.visible)
            tryCompare(inner, "opacity", data.selected ? 1 : 0, 1000)
            compare(findChild(mark, data.multi ? "varnelAskMarkDot" : "varnelAskMarkCheck").visible, false)
        }

        function test_stepChip_data() {
            return [
                { tag: "done", current: false, done: true, check: true, fill: Theme.colors.surfaceContainerHighest },
                { tag: "done and current", current: true, done: true, check: false, fill: Theme.colors.secondaryContainer },
                { tag: "neither", current: false, done: false, check: false, fill: Theme.colors.surfaceContainerHighest },
            ]
        }
        function test_stepChip(data) {
            const chip = createTemporaryObject(chipComponent, root, { label: "Rent", current: data.current, done: data.done })
            compare(findChild(chip, "varnelStepChipCheck").visible, data.check)
            verify(Qt.colorEqual(chip.color, data.fill))
        }

        function test_rowsWithoutAnActionAreInertAtFullStrength() {
            const askRow = createTemporaryObject(askRowComponent, root, { title: "Loft", detail: "The top floor",
                                                                             recommended: true, recommendedText: "Recommended" })
            compare(askRow.opacity, 1)
            mouseClick(askRow)
            verify(!askRow.selected)
            verify(findChild(askRow, "varnelAskOptionRecommended").visible)
            verify(findChild(askRow, "varnelAskOptionDetail").visible)

            let taps = 0
            const optionRow = createTemporaryObject(optionRowComponent, root, { label: "Not needed", selected: true,
                                                                                   pressHandler: function () { taps++ } })
            mouseClick(optionRow)
            compare(taps, 1)
            compare(findChild(optionRow, "varnelOptionLabel").font.bold, true)
            optionRow.selected = false
            compare(findChild(optionRow, "varnelOptionLabel").font.bold, false)
        }

        function test_selectedAskRowTakesItsAccentTint() {
            const row = createTemporaryObject(askRowComponent, root, { title: "Loft", selected: true, accent: true,
                                                                          pressHandler: noop })
            verify(Qt.colorEqual(row.border.color, Theme.withAlpha(Theme.colors.tertiary, 128)))
            verify(Qt.colorEqual(row.color, Qt.tint(Theme.colors.surface, Theme.withAlpha(Theme.colors.tertiary, 20))))
            row.selected = false
            verify(Qt.colorEqual(row.border.color, Theme.colors.outlineVariant))
            verify(Qt.colorEqual(row.color, Theme.colors.surface))
        }
    }
}
