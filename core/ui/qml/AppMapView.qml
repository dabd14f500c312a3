import QtQuick
import Pellum.Ui

// A raster map with round-shadowed markers. A dynamic map pans, zooms and turns under the
// user's gestures and reports a tapped point; a static map stays at its zoom and runs one
// action when it or a marker is tapped.
//
// markers: a list of { id, lat, lng, icon, iconSize }; icon names an AppIcon glyph.
Item {
    id: root

    required property var markers
    // "static" or "dynamic".
    required property string type
    property var initialCenter: undefined
    required property real initialZoom
    // Dynamic map: called with { lat, lng } of a tap on the map.
    property var locationTapAction: null
    // Static map: called on a tap on the map or a marker; without it taps are ignored.
    property var tapAction: null

    // What assistive technology calls the map.
    property string label: qsTr("Map")

    readonly property alias map: tiles
    readonly property bool mapReady: tiles.ready
    readonly property bool dynamic: type === "dynamic"

    implicitWidth: 320
    implicitHeight: 200
    clip: true

    // A static map with an action is a button that runs it; any other map is a picture.
    Accessible.role: !dynamic && tapAction ? Accessible.Button : Accessible.Graphic
    Accessible.name: label
    Accessible.onPressAction: handleMarkerTap()

    MapTileView {
        id: tiles
        objectName: "mapTiles"
        anchors.fill: parent
        markers: root.markers
        initialCenter: root.initialCenter
        initialZoom: root.initialZoom
        interactive: root.dynamic
        fadeDuration: Theme.animated ? 500 : 0
    }

    DragHandler {
        id: drag
        enabled: root.dynamic
        target: null
        property point last
        onActiveChanged: {
            if (active) {
                tiles.stopFling()
                last = centroid.position
            } else if (!taps.secondPressDown) {
                tiles.fling(centroid.velocity.x, centroid.velocity.y)
            }
        }
        onCentroidChanged: {
            if (!active)
                return
            // The second press of a double tap zooms by dragging instead of panning.
            if (!taps.secondPressDown)
                tiles.panBy(centroid.position.x - last.x, centroid.position.y - last.y)
            last = centroid.position
        }
    }
    PinchHandler {
        enabled: root.dynamic
        target: null
        property real lastScale: 1
        property real lastRotation: 0
        onActiveChanged: {
            lastScale = 1
            lastRotation = 0
            tiles.stopFling()
        }
        onActiveScaleChanged: {
            tiles.zoomAround(Math.log2(activeScale / lastScale), centroid.position.x, centroid.position.y)
            lastScale = activeScale
        }
        onRotationChanged: {
            tiles.rotateAround(rotation - lastRotation, centroid.position.x, centroid.position.y)
            lastRotation = rotation
        }
    }
    WheelHandler {
        enabled: root.dynamic
        target: null
        onWheel: event => tiles.zoomAround(event.angleDelta.y / 240, point.position.x, point.position.y)
    }
    MapTapGesture {
        id: taps
        objectName: "mapTaps"
        doubleTapEnabled: root.dynamic
        onTapped: (x, y) => root.handleMapTap(x, y)
        onDoubleTapped: (x, y) => tiles.zoomAround(1, x, y)
        onZoomDragged: (delta, x, y) => tiles.zoomAround(delta, x, y)
    }
    // Watches the pointer without taking it, so the drag and pinch handlers still get it.
    PointHandler {
        objectName: "mapTap"
        enabled: root.dynamic || root.tapAction !== null
        acceptedButtons: Qt.LeftButton
        onActiveChanged: {
            if (active)
                taps.press(point.position.x, point.position.y)
            else
                taps.release()
        }
        onPointChanged: if (active) taps.move(point.position.x, point.position.y)
        onCanceled: taps.cancel()
    }

    function handleMapTap(x, y) {
        if (root.dynamic) {
            if (root.locationTapAction)
                root.locationTapAction(tiles.coordinateAt(x, y))
        } else if (root.tapAction) {
            root.tapAction()
        }
    }

    function handleMarkerTap() {
        if (!root.dynamic && root.tapAction)
            root.tapAction()
    }

    Repeater {
        model: root.markers
        delegate: Item {
            id: marker
            required property var modelData
            readonly property real iconSize: modelData.iconSize > 0 ? modelData.iconSize : 24
            readonly property point at: {
                tiles.revision
                return tiles.pointOf(modelData.lat, modelData.lng)
            }
            objectName: "marker-" + modelData.id
            // Part of the map's picture; its tap does what the map's own action does.
            Accessible.ignored: true
            width: iconSize * 1.8 + 8
            height: width
            x: at.x - width / 2
            y: at.y - height / 2
            rotation: tiles.bearing

            AppRectangularGlow {
                x: -2
                y: 1
                width: parent.width + 4
                height: parent.height + 4
                glowRadius: 6
                spread: 0.2
                cornerRadius: width / 2 + glowRadius
                color: Qt.rgba(0, 0, 0, 0.45)
            }
            AppIcon {
                anchors.centerIn: parent
                name: marker.modelData.icon || "location_on"
                size: marker.iconSize
                scale: 2
                color: marker.modelData.color || Theme.colors.primary
            }
            // Takes the tap, so a marker tap never reaches the map underneath.
            TapHandler {
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: root.handleMarkerTap()
            }
        }
    }

    // The collapsible credit of the tile sources, bottom right.
    Row {
        id: attribution
        objectName: "attribution"
        property bool open: false
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 4
        spacing: 4
        layoutDirection: Qt.RightToLeft

        Rectangle {
            width: 24
            height: 24
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.85)
            AppIcon { anchors.centerIn: parent; name: attribution.open ? "close" : "info_outline"; size: 16; color: "#333333" }
            TapHandler { onTapped: attribution.open = !attribution.open }
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Map credits")
            Accessible.pressed: attribution.open
            Accessible.onPressAction: attribution.open = !attribution.open
        }
        Rectangle {
            visible: attribution.open
            width: credits.implicitWidth + 12
            height: credits.implicitHeight + 8
            radius: 4
            color: Qt.rgba(1, 1, 1, 0.9)
            Column {
                id: credits
                x: 6
                y: 4
                spacing: 2
                Repeater {
                    model: [
                        { text: tiles.standardAttribution, url: tiles.standardAttributionUrl },
                        { text: tiles.terrainAttribution, url: tiles.terrainAttributionUrl }
                    ]
                    delegate: Text {
                        required property var modelData
                        text: modelData.text
                        font.underline: true
                        font.pixelSize: 11
                        color: "#1a4fa0"
                        width: Math.min(implicitWidth, root.width - 48)
                        wrapMode: Text.Wrap
                        TapHandler { onTapped: tiles.openLink(modelData.url) }
                        Accessible.role: Accessible.Link
                        Accessible.name: modelData.text
                        Accessible.onPressAction: tiles.openLink(modelData.url)
                    }
                }
            }
        }
    }
}
