import QtQuick
import QtQuick.Window
import QtTest
import Pellum.Ui

Item {
    id: root
    width: 400
    height: 400

    TestCase {
        name: "DisplayPrimitives"
        when: windowShown

        Component { id: badgeComponent; CountBadge {} }
        Component { id: checkboxComponent; AppCheckbox {} }
        Component { id: chipComponent; AppChip { label: "Chip" } }
        Component { id: avatarComponent; AppAvatar { name: "Ann-Marie O'Neil"; size: 40 } }
        Component { id: spyComponent; SignalSpy {} }

        Component {
            id: dividerWindow
            Window {
                property alias divider: divider
                visible: true
                width: 200
                height: 40
                color: "white"
                AppDivider { id: divider; x: 10; y: 20; width: 180; color: "black" }
            }
        }

        // A hairline draws on a screen of normal density, where half a pixel is dropped.
        function test_divider_draws_a_pixel_line() {
            const w = createTemporaryObject(dividerWindow, null)
            waitForRendering(w.contentItem)
            const image = grabImage(w.contentItem)
            let darkest = 1
            for (let y = 18; y <= 22; ++y)
                darkest = Math.min(darkest, image.pixel(100, y).r)
            verify(darkest < 0.6, "the line's darkest pixel: " + darkest)
        }

        function test_count_badge_data() {
            return [
                { tag: "zero", count: 0, shown: false, width: 0 },
                { tag: "negative", count: -3, shown: false, width: 0 },
                { tag: "99", count: 99, shown: true, text: "99" },
                { tag: "100", count: 100, shown: true, text: "99+" },
                { tag: "1", count: 1, shown: true, text: "1" },
            ]
        }

        function test_count_badge(data) {
            const badge = createTemporaryObject(badgeComponent, root, { count: data.count })
            compare(badge.visible, data.shown)
            if (!data.shown) {
                compare(badge.width, 0)
                compare(badge.height, 0)
                return
            }
            compare(badge.text, data.text)
            compare(badge.height, 18)
            verify(badge.width >= 18)
        }

        function test_checkbox_order_data() {
            return [
                { tag: "false to true", value: false, tristate: false, next: true },
                { tag: "true to false", value: true, tristate: false, next: false },
                { tag: "tristate true to mixed", value: true, tristate: true, next: null },
                { tag: "tristate mixed to false", value: null, tristate: true, next: false },
                { tag: "tristate false to true", value: false, tristate: true, next: true },
            ]
        }

        function test_checkbox_order(data) {
            const box = createTemporaryObject(checkboxComponent, root, { value: data.value, tristate: data.tristate })
            const spy = createTemporaryObject(spyComponent, this, { target: box, signalName: "changeRequested" })
            mouseClick(box)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], data.next)
        }

        function test_checkbox_radius_follows_value() {
            const box = createTemporaryObject(checkboxComponent, root, { value: false })
            compare(box.width, 24)
            compare(box.cornerRadius, 4)
            box.value = true
            compare(box.cornerRadius, 6)
            box.value = null
            compare(box.cornerRadius, 4)
        }

        function test_chip_cursor_and_taps() {
            let pressed = 0
            const action = createTemporaryObject(chipComponent, root, { type: "action", pressHandler: function() { pressed++ } })
            compare(findChild(action, "chipMouse").cursorShape, Qt.PointingHandCursor)
            mouseClick(action)
            compare(pressed, 1)

            action.enabled = false
            compare(findChild(action, "chipMouse").cursorShape, Qt.ArrowCursor)
            mouseClick(action)
            compare(pressed, 1)

            const bare = createTemporaryObject(chipComponent, root, { type: "choice" })
            compare(findChild(bare, "chipMouse").cursorShape, Qt.ArrowCursor)

            let chosen = []
            const choice = createTemporaryObject(chipComponent, root, { type: "choice", selected: true,
                                                                         selectHandler: function(v) { chosen.push(v) } })
            mouseClick(choice)
            compare(chosen, [false])
        }

        function test_chip_selected_label_reads_on_its_fill() {
            const pale = createTemporaryObject(chipComponent, root, { type: "choice", selected: true })
            compare(pale.labelColor, Theme.colors.primary)
            const dark = createTemporaryObject(chipComponent, root, { type: "choice", selected: true, selectedColor: "#202060" })
            compare(dark.labelColor, Qt.color("white"))
            const unselected = createTemporaryObject(chipComponent, root, { type: "choice", selected: false })
            compare(unselected.labelColor, Theme.colors.onSurface)
        }

        function test_avatar_initials_and_blank_url() {
            const avatar = createTemporaryObject(avatarComponent, root, { imageUrl: "   " })
            compare(avatar.initials, "AO")
            verify(!avatar.hasImage)
            verify(avatar.showsInitials)
            compare(avatar.width, 40)
        }

        function test_avatar_shows_initials_while_a_picture_fails() {
            const avatar = createTemporaryObject(avatarComponent, root, { imageUrl: "unsupported://x/y.png" })
            verify(avatar.hasImage)
            verify(avatar.showsInitials)
        }

        function test_name_colours() {
            compare(Formats.nameColor("abc"), Qt.color("#b8bef4"))
            compare(Formats.nameForeground(""), Qt.color("#ffffff"))
        }
    }
}
