import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// A shared place: a static map at zoom 15 with a pin, which opens a web map search when
// tapped. Without usable coordinates a muted line says the location is unavailable.
Item {
    id: root

    required property var message
    property real screenWidth: 1000
    // The row's room for the bubble; the bubble never overflows it.
    property real availableWidth: 100000

    readonly property var media: message.media[0]
    readonly property real mapWidth: Math.min(ChatStyleTokens.maxWidthFor(screenWidth), availableWidth)

    implicitWidth: media.hasCoordinates ? frame.implicitWidth : unavailable.implicitWidth
    implicitHeight: media.hasCoordinates ? frame.implicitHeight : unavailable.implicitHeight

    RowLayout {
        id: unavailable
        objectName: "locationUnavailable"
        visible: !root.media.hasCoordinates
        x: root.message.isOwn ? root.width - width : 0
        spacing: 6
        Component.onCompleted: if (!root.media.hasCoordinates) MessageViewUsage.locationUnavailable(root.media.eventId)
        AppIcon { name: "location_off"; size: 20; color: Theme.colors.onSurfaceVariant }
        AppText {
            text: "Location unavailable"
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
    }

    MediaBubbleFrame {
        id: frame
        visible: root.media.hasCoordinates
        width: root.width
        message: root.message
        bubbleWidth: root.mapWidth
        headerGap: 4
        captionShown: MediaBubbles.locationCaptionShown(root.media.hasCaption, root.media.plainText)
        timeShown: true
        body: Item {
            objectName: "locationMap"
            implicitWidth: root.mapWidth - 4
            implicitHeight: 200
            ClipSmoothRect {
                anchors.fill: parent
                radius: 8
                AppMapView {
                    anchors.fill: parent
                    type: "static"
                    initialZoom: 15
                    initialCenter: ({ lat: root.media.latitude, lng: root.media.longitude })
                    markers: [{ id: "location_marker", lat: root.media.latitude, lng: root.media.longitude,
                                icon: "location_on", iconSize: 24, color: Theme.colors.error }]
                }
            }
            // The clipped map is drawn through a mask and takes no input: the taps land here.
            MouseArea {
                objectName: "locationMapTap"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: MediaBubbles.openInMaps(root.media.latitude, root.media.longitude)
            }
        }
    }
}
