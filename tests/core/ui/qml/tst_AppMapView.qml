import QtQuick
import QtTest
import Pellum.Ui

Item {
    id: root
    width: 600
    height: 400

    Component {
        id: mapComponent
        AppMapView {
            width: 400
            height: 300
            initialZoom: 6
            initialCenter: ({ lat: 46, lng: 7 })
            markers: [{ id: "m", lat: 47, lng: 9, icon: "place" }]
        }
    }

    TestCase {
        name: "AppMapView"
        when: windowShown

        function make(props) {
            const map = createTemporaryObject(mapComponent, root, props)
            verify(map !== null)
            tryVerify(() => map.mapReady)
            return map
        }

        function markerOf(map) {
            const item = findChild(map, "marker-m")
            verify(item !== null)
            return item
        }

        function test_dynamicTapGivesThePoint() {
            let tapped = []
            const map = make({ type: "dynamic", locationTapAction: c => tapped.push(c) })
            mouseClick(map, 200, 150)
            tryVerify(() => tapped.length === 1)
            fuzzyCompare(tapped[0].lat, 46, 1e-6)
            fuzzyCompare(tapped[0].lng, 7, 1e-6)
            const expected = map.map.coordinateAt(20, 30)
            mouseClick(map, 20, 30)
            tryVerify(() => tapped.length === 2)
            fuzzyCompare(tapped[1].lat, expected.lat, 1e-9)
            verify(tapped[1].lat > 46)
        }

        function test_markerTapOnDynamicMapGivesNothing() {
            let tapped = 0
            const map = make({ type: "dynamic", locationTapAction: () => tapped++ })
            const marker = markerOf(map)
            mouseClick(marker, marker.width / 2, marker.height / 2)
            wait(50)
            compare(tapped, 0)
        }

        function test_staticMapTaps_data() {
            return [
                { tag: "map tap without action", action: false, onMarker: false, calls: 0 },
                { tag: "map tap with action", action: true, onMarker: false, calls: 1 },
                { tag: "marker tap with action", action: true, onMarker: true, calls: 1 },
            ]
        }

        function test_staticMapTaps(data) {
            let calls = 0
            const map = make(data.action ? { type: "static", tapAction: () => calls++ } : { type: "static" })
            if (data.onMarker) {
                const marker = markerOf(map)
                mouseClick(marker, marker.width / 2, marker.height / 2)
            } else {
                mouseClick(map, 50, 50)
            }
            wait(50)
            compare(calls, data.calls)
            // A static map neither pans nor zooms.
            mouseDrag(map, 200, 150, 80, 40)
            compare(map.map.zoom, 6)
            fuzzyCompare(map.map.centerLat, 46, 1e-9)
        }

        function test_dynamicMapDragsAndZooms() {
            const map = make({ type: "dynamic" })
            mouseDrag(map, 200, 150, -100, 0)
            verify(map.map.centerLng > 7)
            mouseWheel(map, 200, 150, 0, 240)
            fuzzyCompare(map.map.zoom, 7, 1e-9)
        }

        function test_doubleTapZoomsInWithoutATap() {
            let tapped = 0
            const map = make({ type: "dynamic", locationTapAction: () => tapped++ })
            mouseDoubleClickSequence(map, 200, 150)
            tryVerify(() => Math.abs(map.map.zoom - 7) < 1e-9)
            // The point under the finger stays put.
            fuzzyCompare(map.map.centerLat, 46, 1e-6)
            fuzzyCompare(map.map.centerLng, 7, 1e-6)
            wait(400)
            compare(tapped, 0)
        }

        function test_doubleTapAndDragZooms_data() {
            return [
                { tag: "down zooms in", dy: 100, zoom: 7 },
                { tag: "up zooms out", dy: -150, zoom: 4.5 },
            ]
        }
        function test_doubleTapAndDragZooms(data) {
            let tapped = 0
            const map = make({ type: "dynamic", locationTapAction: () => tapped++ })
            const before = map.map.coordinateAt(200, 150)
            mouseClick(map, 200, 150)
            mousePress(map, 200, 150)
            const steps = 10
            for (let i = 1; i <= steps; ++i)
                mouseMove(map, 200, 150 + data.dy * i / steps, 5, Qt.LeftButton)
            mouseRelease(map, 200, 150 + data.dy, Qt.LeftButton)
            fuzzyCompare(map.map.zoom, data.zoom, 1e-6)
            // Zoomed about the pressed point, and not panned by the drag.
            const after = map.map.coordinateAt(200, 150)
            fuzzyCompare(after.lat, before.lat, 1e-6)
            fuzzyCompare(after.lng, before.lng, 1e-6)
            wait(400)
            compare(tapped, 0)
        }

        function test_creditsOpen() {
            const map = make({ type: "dynamic" })
            const credits = findChild(map, "attribution")
            verify(!credits.open)
            mouseClick(credits, credits.width - 12, credits.height - 12)
            verify(credits.open)
        }
    }
}
