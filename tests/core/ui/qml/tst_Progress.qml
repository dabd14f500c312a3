import QtQuick
import QtTest
import Pellum.Ui

Item {
    id: root
    width: 600
    height: 400

    Component { id: barComponent; AppProgressBar { width: 200 } }
    Component { id: ringComponent; AppCircularProgress {} }
    Component { id: skeletonComponent; AppSkeleton {} }
    Component { id: wordmarkComponent; PellumWordmark { shimmer: true; expanded: true } }
    Component { id: cometComponent; AppCometBar { width: 200; progress: 0.5 } }
    Component {
        id: windowComponent
        Window { width: 300; height: 200; visible: true }
    }

    TestCase {
        name: "Progress"
        when: windowShown

        function test_barClampsAndAnimates_data() {
            return [
                { tag: "above one", value: 1.5, shown: 1 },
                { tag: "below zero", value: -0.2, shown: 0 },
                { tag: "inside", value: 0.3, shown: 0.3 },
            ]
        }
        function test_barClampsAndAnimates(data) {
            const bar = createTemporaryObject(barComponent, root, { value: data.value })
            tryCompare(bar, "shown", data.shown, 1000)
            compare(bar.Accessible.name, String(data.value))
        }

        function test_barMovesFromTheOldValueAndIgnoresTheSameValue() {
            const bar = createTemporaryObject(barComponent, root, { value: 0.3 })
            tryCompare(bar, "shown", 0.3, 1000)
            bar.value = 0.6
            wait(100)
            verify(bar.shown > 0.3 && bar.shown < 0.6, "half-way: " + bar.shown)
            tryCompare(bar, "shown", 0.6, 1000)
            bar.value = 0.6
            compare(bar.shown, 0.6)
        }

        function test_stripedFillsAtOnceAndSlidesItsStripes() {
            const bar = createTemporaryObject(barComponent, root, { value: 0.2, type: AppProgressBar.Striped })
            bar.value = 0.5
            const fill = findChild(bar, "progressFill")
            compare(fill.width, 100)
            verify(bar.stripeOffset < 1)
            tryCompare(bar, "stripeOffset", 1, 1000)
        }

        function test_minimalIsTwoHighAndContainedHasAFrame() {
            const minimal = createTemporaryObject(barComponent, root, { value: 0.5, type: AppProgressBar.Minimal })
            compare(minimal.implicitHeight, 2)
            const contained = createTemporaryObject(barComponent, root, { value: 0.5, type: AppProgressBar.Contained })
            compare(contained.implicitHeight, 6)
        }

        function test_ringLooks() {
            const doubleRing = createTemporaryObject(ringComponent, root, { size: 24, type: AppCircularProgress.DoubleRing })
            const inner = findChild(doubleRing, "innerRing")
            verify(inner.visible)
            compare(inner.width, 12)
            const dashed = createTemporaryObject(ringComponent, root, { size: 24, type: AppCircularProgress.Dashed })
            verify(findChild(dashed, "dashedRing").visible)
            verify(!findChild(dashed, "outerRing").visible)
            const standard = createTemporaryObject(ringComponent, root, { size: 16 })
            compare(standard.implicitWidth, 16)
            verify(!findChild(standard, "innerRing").visible)
        }

        function test_imageSkeletonShape() {
            const s = createTemporaryObject(skeletonComponent, root,
                                            { variant: AppSkeleton.Image, width: 120, height: 90, borderRadius: 8 })
            const box = findChild(s, "skeletonBox")
            compare(box.radius, 8)
            compare(box.width, 120)
            compare(s.period, 1500)
            verify(Math.abs(box.color.a - 0.5) < 0.01)
            verify(Math.abs(s.highlight.a - 0.05) < 0.01)
        }

        function test_theAnimationIsFixedWhenFirstShown() {
            const s = createTemporaryObject(skeletonComponent, root, { animation: AppSkeleton.Pulse })
            s.animation = AppSkeleton.Shimmer
            compare(s.fixedAnimation, AppSkeleton.Pulse)
        }

        // A looping animation moves while its item is on screen and stands still while the
        // item, one of its ancestors or its window is away.
        function test_loopsStandStillWhileNotShown_data() {
            return [
                { tag: "skeleton", component: skeletonComponent, property: "t" },
                { tag: "wordmark shimmer", component: wordmarkComponent, property: "shimmerTime" },
                { tag: "comet bar's comet", component: cometComponent, child: "cometBarComet", property: "x" },
                { tag: "comet bar's shine", component: cometComponent, child: "cometBarShine", property: "x" }
            ]
        }
        function test_loopsStandStillWhileNotShown(data) {
            const window = createTemporaryObject(windowComponent, root)
            const holder = createTemporaryQmlObject("import QtQuick; Item {}", window.contentItem)
            const made = createTemporaryObject(data.component, holder)
            const item = data.child ? findChild(made, data.child) : made
            function moves() {
                const before = item[data.property]
                wait(120)
                return item[data.property] !== before
            }
            tryVerify(moves, 2000, "moves while shown")
            holder.visible = false
            wait(20)
            verify(!moves(), "still while an ancestor is hidden")
            holder.visible = true
            tryVerify(moves, 2000, "moves again when shown again")
            window.visibility = Window.Minimized
            wait(20)
            verify(!moves(), "still while the window is minimised")
            window.visibility = Window.Windowed
            tryVerify(moves, 2000, "moves again when the window is back")
            window.visible = false
            wait(20)
            verify(!moves(), "still while the window is hidden")
        }
    }
}
