import QtQuick
import QtQuick.Window
import QtTest
import Pellum.Ui

TestCase {
    name: "DraggableSheet"
    when: windowShown

    Component {
        id: sheetWindow
        Window {
            property alias sheet: sheet
            property alias list: list
            property int dismissals: 0
            visible: true
            width: 400
            height: 1000
            color: "#ff00ff"
            AppDraggableSheet {
                id: sheet
                anchors.fill: parent
                initialSize: 0.5
                minSize: 0.25
                maxSize: 0.9
                closeOnMinExtent: true
                innerList: list
                onDismissRequested: dismissals++
                ListView {
                    id: list
                    anchors.fill: parent
                    model: 100
                    delegate: Rectangle { width: ListView.view.width; height: 40; color: index % 2 ? "#ddd" : "#eee" }
                }
            }
        }
    }

    // A drawn pixel against the colour it should have.
    function near(drawn, wanted, what) {
        verify(Math.abs(drawn.r - wanted.r) < 0.06 && Math.abs(drawn.g - wanted.g) < 0.06
               && Math.abs(drawn.b - wanted.b) < 0.06, what + ": drawn " + drawn + ", wanted " + wanted)
    }

    // Also where there are no shaders (the software scene graph, as here offscreen).
    function test_theSheetDrawsItsSurface() {
        const w = createTemporaryObject(sheetWindow, null)
        tryVerify(function () { return w.sheet.height > 0 })
        waitForRendering(w.contentItem)
        const handle = findChild(w.sheet, "sheetHandle")
        // The window's picture: a grab of an item crops by its place in its parent.
        const at = handle.mapToItem(null, 80, handle.height / 2)
        near(grabImage(w.contentItem).pixel(at.x, at.y), Theme.colors.surface, "the sheet's top")
    }

    function test_handleDragResizesAndClosesAtTheMinimum() {
        const w = createTemporaryObject(sheetWindow, null)
        tryVerify(function () { return w.sheet.height > 0 })
        const handle = findChild(w.sheet, "sheetHandle")
        compare(w.sheet.size, 0.5)
        // Window coordinates: the handle moves with the sheet.
        const c = w.contentItem
        verify(handle.contains(handle.mapFromItem(c, 200, 520)))
        mousePress(c, 200, 520)
        for (let i = 1; i <= 10; ++i)
            mouseMove(c, 200, 520 - 10 * i, -1, Qt.LeftButton)
        mouseRelease(c, 200, 420)
        fuzzyCompare(w.sheet.size, 0.6, 0.001)
        compare(w.dismissals, 0)

        mousePress(c, 200, 420)
        for (let j = 1; j <= 40; ++j)
            mouseMove(c, 200, 420 + 10 * j, -1, Qt.LeftButton)
        mouseRelease(c, 200, 820)
        compare(w.sheet.size, 0.25)
        compare(w.dismissals, 1)
    }

    function test_sidewaysDragDoesNothing() {
        const w = createTemporaryObject(sheetWindow, null)
        tryVerify(function () { return w.sheet.height > 0 })
        const handle = findChild(w.sheet, "sheetHandle")
        mousePress(handle, 100, 20)
        mouseMove(handle, 130, 30, -1, Qt.LeftButton)
        mouseRelease(handle, 130, 30)
        compare(w.sheet.size, 0.5)
    }

    function test_contentDragUpGrowsTheSheetBeforeTheListScrolls() {
        const w = createTemporaryObject(sheetWindow, null)
        tryVerify(function () { return w.sheet.height > 0 })
        const content = w.contentItem
        mousePress(content, 200, 800)
        let y = 800
        for (let i = 0; i < 30; ++i) {
            y -= 10
            mouseMove(content, 200, y, -1, Qt.LeftButton)
        }
        fuzzyCompare(w.sheet.size, 0.8, 0.02)
        compare(w.list.contentY, 0)
        for (let k = 0; k < 20; ++k) {
            y -= 10
            mouseMove(content, 200, y, -1, Qt.LeftButton)
        }
        mouseRelease(content, 200, y)
        fuzzyCompare(w.sheet.size, 0.9, 0.001)
        verify(w.list.contentY > 0, "the rest of the drag scrolls the list")
        verify(w.list.interactive)
    }
}
