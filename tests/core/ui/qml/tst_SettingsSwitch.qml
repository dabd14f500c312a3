import QtQuick
import QtTest
import Pellum.Ui

// The settings switch draws its own track and thumb, whole inside its box, in the colours
// of either theme.
Item {
    id: root
    width: 200
    height: 200

TestCase {
    name: "SettingsSwitch"
    when: windowShown

    Component {
        id: switchHolder
        Rectangle {
            width: 60
            height: 40
            color: "white"
            property alias box: box
            SettingsSwitch { id: box; x: 12; y: 9 }
        }
    }

    function near(drawn, wanted, what) {
        verify(Math.abs(drawn.r - wanted.r) < 0.06 && Math.abs(drawn.g - wanted.g) < 0.06
               && Math.abs(drawn.b - wanted.b) < 0.06, what + ": drawn " + drawn + ", wanted " + wanted)
    }

    function test_drawnWhole_data() {
        return [
            { tag: "on, light", on: true, dark: false },
            { tag: "off, light", on: false, dark: false },
            { tag: "on, dark", on: true, dark: true },
            { tag: "off, dark", on: false, dark: true },
        ]
    }
    // The track and its thumb lie inside the switch's 36 by 22 box, the track filled in the
    // primary colour while on and in the highest container colour while off, the thumb over
    // its end in the colour that stands out on it.
    function test_drawnWhole(data) {
        const animated = Theme.animated
        Theme.animated = false
        Theme.dark = data.dark
        try {
            const holder = createTemporaryObject(switchHolder, root)
            holder.box.value = data.on
            holder.box.changeHandler = function () {}
            const track = findChild(holder.box, "settingsSwitchTrack")
            const thumb = findChild(holder.box, "settingsSwitchThumb")
            verify(track && thumb, "the switch draws its own track and thumb")
            const corner = track.mapToItem(holder.box, 0, 0)
            const end = track.mapToItem(holder.box, track.width, track.height)
            verify(corner.x >= 0 && corner.y >= 0 && end.x <= 36 && end.y <= 22,
                   "the track " + corner + " to " + end + " is inside the box")
            tryVerify(() => Math.abs(thumb.x - (data.on ? track.width - thumb.width - 4 : 6)) < 0.5)
            waitForRendering(holder)
            const image = grabImage(holder)
            const thumbAt = thumb.mapToItem(holder, thumb.width / 2, thumb.height / 2)
            near(image.pixel(thumbAt.x, thumbAt.y), data.on ? Theme.colors.onPrimary : Theme.colors.outline, "the thumb")
            // The track's other end, where the thumb is not.
            const trackAt = track.mapToItem(holder, data.on ? track.height / 2 : track.width - track.height / 2,
                                            track.height / 2)
            near(image.pixel(trackAt.x, trackAt.y), data.on ? Theme.colors.primary : Theme.colors.surfaceContainerHighest,
                 "the track")
            near(image.pixel(2, 2), Qt.color("white"), "outside the switch")
        } finally {
            Theme.dark = false
            Theme.animated = animated
        }
    }

    // Without a change action the switch is drawn faded and takes no tap.
    function test_withoutAnActionItIsFaded() {
        const holder = createTemporaryObject(switchHolder, root)
        const track = findChild(holder.box, "settingsSwitchTrack")
        verify(!findChild(holder.box, "settingsSwitchControl").enabled)
        verify(track.opacity < 0.5)
        holder.box.changeHandler = function () {}
        compare(track.opacity, 1)
    }
}
}
