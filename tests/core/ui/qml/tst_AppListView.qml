import QtQuick
import QtTest
import Pellum.Ui

// A list whose current row moves or changes its size, with nothing drawn for that row,
// draws the change and then nothing.
Item {
    id: root
    width: 1400
    height: 400

    property int frames: 0
    Connections {
        target: root.Window.window
        function onFrameSwapped() { root.frames++ }
    }

    ListModel { id: rows }

    AppListView {
        id: list
        width: 200
        height: 400
        model: rows
        delegate: Rectangle {
            required property int index
            width: ListView.view.width
            height: 40
            color: index % 2 ? "#eeeeee" : "#dddddd"
        }
    }

    TestCase {
        name: "AppListView"
        when: windowShown

        function init() {
            rows.clear()
            for (let i = 0; i < 30; ++i)
                rows.append({})
            list.width = 200
            list.currentIndex = 0
            list.positionViewAtBeginning()
            waitForRendering(list)
        }

        // The frames drawn in 400 ms, counted once the change has had 200 ms to be drawn.
        function framesOnceDrawn() {
            wait(200)
            root.frames = 0
            wait(400)
            return root.frames
        }

        function test_drawsNothingOnceTheCurrentRowHasMoved_data() {
            return [
                // A pane sliding in, or a window made wider: the current row widens by 1000 px.
                { tag: "the list widens", change: function () { list.width = 1200 } },
                // A page of rows comes in above the current one and moves it down by 1000 px.
                { tag: "rows come in above the current row", change: function () {
                    for (let i = 0; i < 25; ++i)
                        rows.insert(0, {})
                } },
            ]
        }
        function test_drawsNothingOnceTheCurrentRowHasMoved(data) {
            const current = list.currentItem
            verify(current)
            data.change()
            compare(list.currentItem, current, "the same row stays current")
            compare(framesOnceDrawn(), 0, data.tag + ": nothing moves on screen once the change is drawn")
        }
    }
}
