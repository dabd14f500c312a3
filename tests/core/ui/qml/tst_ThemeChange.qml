import QtQuick
import QtTest
import Pellum.Ui

// Controls whose colours animate on their own take a change of theme with the rest of the
// screen: a jump at once, a fade step by step, so nothing is still moving once it is over.
Item {
    id: root
    width: 300
    height: 200

    VarnelAskMark { id: unselected }
    VarnelAskMark { id: selected; x: 40; selected: true }

    TestCase {
        name: "ThemeChange"
        when: windowShown

        // Each colour as it is drawn beside the theme's colour it shows.
        function pairs() {
            return [
                { what: "an option's border", shown: unselected.border.color, wanted: Theme.colors.outline },
                { what: "a selected option's fill", shown: selected.color, wanted: Theme.colors.primary },
                { what: "a selected option's border", shown: selected.border.color, wanted: Theme.colors.primary },
            ]
        }
        function verifyWithTheTheme(when) {
            for (const pair of pairs())
                verify(Qt.colorEqual(pair.shown, pair.wanted), pair.what + " " + when + ": " + pair.shown + " for " + pair.wanted)
        }

        function test_coloursArriveWithTheTheme_data() {
            return [
                { tag: "a jump", animated: false },
                { tag: "a fade", animated: true },
            ]
        }
        function test_coloursArriveWithTheTheme(data) {
            const animated = Theme.animated
            Theme.animated = data.animated
            try {
                verifyWithTheTheme("before")
                Theme.dark = true
                verifyWithTheTheme("as the theme changes")
                let steps = 0
                while (Theme.changing && steps++ < 100) {
                    wait(16)
                    verifyWithTheTheme("during the fade")
                }
                verify(!Theme.changing, "the fade ends")
                compare(Theme.transition, 1)
                verifyWithTheTheme("after")
            } finally {
                Theme.animated = false
                Theme.dark = false
                Theme.animated = animated
            }
        }
    }
}
