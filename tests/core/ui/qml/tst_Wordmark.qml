import QtQuick
import QtTest
import Pellum.Ui

Item {
    width: 600; height: 200

    Component { id: wordmark; PellumWordmark { fontSize: 34 } }

    TestCase {
        name: "Wordmark"
        when: windowShown

        function test_shimmerGeometry_data() {
            return [{ t: 0, slide: -1.5, centre: -1 }, { t: 0.28, slide: -0.66, centre: -0.16 },
                    { t: 0.5, slide: 0, centre: 0.5 }, { t: 0.72, slide: 0.66, centre: 1.16 },
                    { t: 1, slide: 1.5, centre: 2 }]
        }
        function test_shimmerGeometry(data) {
            fuzzyCompare(BrandMotion.shimmerSlide(data.t), data.slide, 1e-9)
            fuzzyCompare(BrandMotion.highlightCentre(data.t), data.centre, 1e-9)
            fuzzyCompare(BrandMotion.slideOffset(data.slide, 80), data.slide * 80, 1e-9)
        }

        function test_revealCurves() {
            compare(BrandMotion.reveal(0, true), 0)
            compare(BrandMotion.reveal(1, true), 1)
            fuzzyCompare(BrandMotion.reveal(0.5, true), 0.875, 1e-9) // ease-out cubic
            fuzzyCompare(BrandMotion.reveal(0.5, false), 0.125, 1e-9) // ease-in cubic
        }

        function test_fitCentred() {
            const r = BrandMotion.fitCentred(Qt.size(100, 50), Qt.rect(0, 0, 40, 40))
            fuzzyCompare(r.width, 40, 1e-9); fuzzyCompare(r.height, 20, 1e-9)
            fuzzyCompare(r.y, 10, 1e-9); fuzzyCompare(r.x, 0, 1e-9)
        }

        function test_collapsedUntilSetThenExpandsAtOnce() {
            const w = createTemporaryObject(wordmark, parent, { expanded: false, expandDelay: 5000 })
            wait(100)
            compare(w.ghostWidth, 0)
            w.expanded = true
            tryVerify(function() { return w.reveal === 1 }, 1000)
            verify(w.ghostWidth > 50)
            w.expanded = false
            tryVerify(function() { return w.ghostWidth === 0 }, 1000)
        }

        function test_unsettingBeforeTheDelayCancelsTheExpansion() {
            const w = createTemporaryObject(wordmark, parent, { expanded: true, expandDelay: 300 })
            verify(w.expansionPending)
            w.expanded = false
            verify(!w.expansionPending)
            wait(500)
            compare(w.expandValue, 0)
        }

        // A word that stands where it is told to go draws no frames for it.
        function test_aChangeToWhereTheWordStandsRunsNoAnimation() {
            const w = createTemporaryObject(wordmark, parent, { expanded: true, expandDelay: 5000 })
            w.expanded = false
            verify(!w.expansionPending)
            verify(!w.animating)
            compare(w.expandValue, 0)
            w.expanded = true
            verify(w.animating)
            tryVerify(function() { return w.reveal === 1 && !w.animating }, 1000)
            w.grow()
            verify(!w.animating)
            compare(w.expandValue, 1)
        }

        function test_delayedExpansion() {
            const w = createTemporaryObject(wordmark, parent, { expanded: true, expandDelay: 200 })
            wait(100)
            compare(w.expandValue, 0)
            tryVerify(function() { return w.reveal === 1 }, 2000)
        }

        function test_shimmerRunsOnlyWhenSetAtFirstShow() {
            const plain = createTemporaryObject(wordmark, parent, { shimmer: false })
            verify(!plain.shimmerRunning)
            verify(!findChild(plain, "shimmerMask").visible)
            plain.shimmer = true
            verify(findChild(plain, "shimmerMask").visible)
            verify(!plain.shimmerRunning)
            compare(plain.shimmerTime, 0) // the band stands outside the text
            const shining = createTemporaryObject(wordmark, parent, { shimmer: true })
            verify(shining.shimmerRunning)
        }

        function test_aCollapsedShimmerDrawsNothingUntilItGrowsIn() {
            const w = createTemporaryObject(wordmark, parent, { shimmer: true, expanded: false })
            const ghost = findChild(w, "ghost")
            verify(w.shimmerRunning)
            compare(ghost.opacity, 0)
            wait(200)
            compare(w.shimmerTime, 0) // no frame moves the band of a hidden ghost
            w.expanded = true
            tryVerify(function() { return w.reveal === 1 }, 1000)
            compare(ghost.opacity, 1)
            const seen = w.shimmerTime
            tryVerify(function() { return w.shimmerTime !== seen }, 1000)
        }
    }
}
