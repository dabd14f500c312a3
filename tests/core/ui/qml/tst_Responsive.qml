import QtQuick
import QtQuick.Window
import QtTest
import Pellum.Ui

TestCase {
    name: "Responsive"

    Component {
        id: windowComponent
        Window {
            property alias probe: probe
            visible: true
            height: 200
            Item {
                id: probe
                width: 10 // a narrow panel: the class still follows the window
                readonly property int size: Responsive.screenSize
                readonly property bool xs: Responsive.isXs
                readonly property bool mobile: Responsive.isMobile
                readonly property bool mdUp: Responsive.isMdUp
                readonly property bool xlUp: Responsive.isXlUp
                ResponsiveLayoutBuilder {
                    id: builder
                    objectName: "builder"
                    narrow: Component { Item { objectName: "narrow" } }
                    wide: Component { Item { objectName: "wide" } }
                }
                VisibleIf { id: visibleIf; objectName: "visibleIf"; xs: true; Item { width: 5; height: 5 } }
                VisibleIf { objectName: "visibleIfOff"; Item { width: 5; height: 5 } }
            }
        }
    }

    function test_widths_data() {
        return [
            { width: 599, size: ScreenSize.Xs, xs: true, mobile: true, mdUp: false, xlUp: false },
            { width: 600, size: ScreenSize.Sm, xs: false, mobile: true, mdUp: false, xlUp: false },
            { width: 839, size: ScreenSize.Sm, xs: false, mobile: true, mdUp: false, xlUp: false },
            { width: 840, size: ScreenSize.Md, xs: false, mobile: false, mdUp: true, xlUp: false },
            { width: 1199, size: ScreenSize.Md, xs: false, mobile: false, mdUp: true, xlUp: false },
            { width: 1200, size: ScreenSize.Lg, xs: false, mobile: false, mdUp: true, xlUp: false },
            { width: 1599, size: ScreenSize.Lg, xs: false, mobile: false, mdUp: true, xlUp: false },
            { width: 1600, size: ScreenSize.Xl, xs: false, mobile: false, mdUp: true, xlUp: true },
        ].map(function (c) { c.tag = String(c.width); return c })
    }

    function test_widths(data) {
        const window = createTemporaryObject(windowComponent, null, { width: data.width })
        const probe = window.probe
        tryCompare(probe, "size", data.size)
        compare(probe.xs, data.xs)
        compare(probe.mobile, data.mobile)
        compare(probe.mdUp, data.mdUp)
        compare(probe.xlUp, data.xlUp)
        compare(probe.mobile, !probe.mdUp)
        compare(findChild(probe, "builder").item.objectName, data.xs ? "narrow" : "wide")
        compare(findChild(probe, "visibleIf").visible, data.xs)
        compare(findChild(probe, "visibleIf").implicitHeight, data.xs ? 5 : 0)
        verify(!findChild(probe, "visibleIfOff").visible)
    }

    function test_responsiveValue() {
        const values = { xs: "a", lg: "b" }
        compare(ScreenSize.responsiveValue(ScreenSize.Md, values), "a")
        compare(ScreenSize.responsiveValue(ScreenSize.Lg, values), "b")
        compare(ScreenSize.responsiveValue(ScreenSize.Xl, values), "b")
        compare(ScreenSize.fromWidth(599.9), ScreenSize.Xs)
        compare(ScreenSize.name(ScreenSize.Xl), "ScreenSize.xl")
    }
}
