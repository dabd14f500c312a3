import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// Gallery sections for chat videos and maps. Without a file store the videos show their
// placeholder; the maps draw from the configured tile source.
ColumnLayout {
    id: root
    spacing: Theme.spaceL

    GallerySection { title: "Chat videos" }
    Flow {
        Layout.fillWidth: true
        spacing: Theme.spaceL
        Repeater {
            model: [
                { label: "Thumbnail", thumb: "mxc://example.org/galleryVideoThumb", duration: 75000, play: true, side: 0 },
                { label: "Unavailable", thumb: "", duration: 3725000, play: true, side: 0 },
                { label: "Album cell", thumb: "mxc://example.org/galleryVideoThumb", duration: 9000, play: true, side: 120 },
                { label: "Reply preview", thumb: "mxc://example.org/galleryVideoThumb", duration: 9000, play: false, side: 56 }
            ]
            delegate: Column {
                required property var modelData
                spacing: Theme.spaceXS
                MatrixVideo {
                    width: modelData.side > 0 ? modelData.side : 200
                    height: modelData.side > 0 ? modelData.side : 150
                    borderRadius: modelData.side > 0 ? 0 : 12
                    eventId: "$gallery" + modelData.label
                    roomId: "!gallery:example.org"
                    contentUri: "mxc://example.org/galleryVideo"
                    thumbnailUri: modelData.thumb
                    durationMs: modelData.duration
                    showPlayButton: modelData.play
                    showDuration: modelData.side !== 56
                }
                AppText { text: modelData.label; color: Theme.colors.onSurfaceVariant }
            }
        }
    }

    GallerySection { title: "Maps" }
    Flow {
        Layout.fillWidth: true
        spacing: Theme.spaceL
        Column {
            spacing: Theme.spaceXS
            AppMapView {
                objectName: "galleryDynamicMap"
                width: Math.min(480, root.width)
                height: 280
                type: "dynamic"
                initialZoom: 4
                initialCenter: ({ lat: 47, lng: 9 })
                markers: [
                    { id: "zurich", lat: 47.37, lng: 8.54, icon: "location_on" },
                    { id: "vienna", lat: 48.21, lng: 16.37, icon: "restaurant" },
                    { id: "lyon", lat: 45.76, lng: 4.84, icon: "local_cafe", iconSize: 18 }
                ]
            }
            AppText { text: "Dynamic, three markers"; color: Theme.colors.onSurfaceVariant }
        }
        Column {
            spacing: Theme.spaceXS
            AppMapView {
                objectName: "galleryStaticMap"
                width: 240
                height: 160
                type: "static"
                initialZoom: 3
                markers: [{ id: "place", lat: 51.5, lng: -0.12, icon: "place" }]
                tapAction: function() {}
            }
            AppText { text: "Static, one marker"; color: Theme.colors.onSurfaceVariant }
        }
    }
}
