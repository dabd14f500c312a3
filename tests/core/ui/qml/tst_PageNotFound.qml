import QtQuick
import QtTest
import Pellum.Ui
import Pellum.Test

Item {
    id: root
    width: 600
    height: 700

TestCase {
    name: "PageNotFound"
    when: windowShown

    Component {
        id: pageComponent
        PageNotFoundPage { width: 600; height: 700 }
    }
    Component {
        id: navigatorComponent
        FakeNavigator {}
    }

    function test_backWithoutHistoryGoesToSplash() {
        const nav = createTemporaryObject(navigatorComponent, this)
        const page = createTemporaryObject(pageComponent, root, { navigator: nav })
        mouseClick(findChild(page, "backButton"))
        compare(nav.visited, ["/splash"])
        compare(nav.pops, 0)
    }

    function test_backWithHistoryReturns() {
        const nav = createTemporaryObject(navigatorComponent, this, { depth: 2 })
        const page = createTemporaryObject(pageComponent, root, { navigator: nav })
        mouseClick(findChild(page, "backButton"))
        compare(nav.pops, 1)
        compare(nav.visited, [])
    }

    function test_homeGoesToSplash() {
        const nav = createTemporaryObject(navigatorComponent, this, { depth: 2 })
        const page = createTemporaryObject(pageComponent, root, { navigator: nav })
        mouseClick(findChild(page, "homeButton"))
        compare(nav.visited, ["/splash"])
    }
}
}
