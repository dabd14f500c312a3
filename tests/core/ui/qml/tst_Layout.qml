import QtQuick
import QtQuick.Window
import QtTest
import Pellum.Ui

TestCase {
    name: "Layout"

    Component {
        id: containerComponent
        Item {
            property alias container: container
            AppContainer {
                id: container
                anchors.fill: parent
                maximumWidth: 400
                Item { width: 50; height: 20 }
            }
        }
    }

    Component {
        id: hoverWindow
        Window {
            property alias wrapper: wrapper
            visible: true
            height: 200
            OnHoverWrapper {
                id: wrapper
                anchors.fill: parent
                property var reports: []
                onHoveredChanged: reports.push(hovered)
            }
        }
    }

    Component {
        id: dashedComponent
        DashedBorderContainer { radius: 0 }
    }

    Component {
        id: errorComponent
        Item {
            property alias card: card
            NetworkErrorUI { id: card; anchors.fill: parent; animate: false }
        }
    }

    function test_containerWidth_data() {
        return [{ tag: "wide space", space: 1000, width: 400 }, { tag: "narrow space", space: 300, width: 300 }]
    }

    function test_containerWidth(data) {
        const holder = createTemporaryObject(containerComponent, this, { width: data.space, height: 100 })
        compare(holder.container.surface.width, data.width)
        compare(holder.container.surface.x, (data.space - data.width) / 2)
    }

    function test_hoverExitAndReenterWithinDelayNeverReportsNotHovered() {
        const window = createTemporaryObject(hoverWindow, null, { width: 1300 })
        const wrapper = window.wrapper
        tryVerify(function () { return wrapper.tracking })
        mouseMove(wrapper, 10, 10)
        tryVerify(function () { return wrapper.hovered })
        mouseMove(wrapper, -10, -10)
        wait(Theme.metrics.hoverExitDelayMs / 3)
        mouseMove(wrapper, 10, 10)
        wait(Theme.metrics.hoverExitDelayMs * 2)
        verify(wrapper.hovered)
        verify(wrapper.reports.indexOf(false) < 0)
        mouseMove(wrapper, -10, -10)
        tryVerify(function () { return !wrapper.hovered })
    }

    function test_hoverOnMdWindowIsAlwaysHovered() {
        const window = createTemporaryObject(hoverWindow, null, { width: 900 })
        verify(!window.wrapper.tracking)
        verify(window.wrapper.hovered)
    }

    function test_dashedOutlineOfLengthHundred() {
        const box = createTemporaryObject(dashedComponent, this, { width: 30, height: 20 })
        compare(box.outline.dashCount, 13)
    }

    function test_errorCardWidthAndRetry() {
        let retries = 0
        const holder = createTemporaryObject(errorComponent, this, { width: 1000, height: 600 })
        holder.card.retryHandler = function () { retries++ }
        compare(holder.card.card.surface.width, 400)
        holder.width = 320
        compare(holder.card.card.surface.width, 320)
        const retry = findChild(holder.card, "retryButton")
        retry.clock = function () { return 0 }
        const shownBefore = holder.card.visible
        verify(retry.press())
        compare(retries, 1)
        compare(holder.card.visible, shownBefore, "the card stays until the screen replaces it")
        compare(holder.card.opacity, 1)
        compare(holder.card.look.icon, "signal_wifi_off")
        compare(holder.card.look.color, Theme.swatch(Theme.SwatchSuccess, 60))
    }
}
