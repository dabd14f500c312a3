import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The share sheet's overlapping thumbnails: one tile per attachment up to three; from
// four on the first two and a counter tile "+N". Tiles are 36 square, each 22 after the
// one before, framed with 2 of `color`.
Item {
    id: root

    //! The share state's attachment maps.
    property var attachments: []
    property color color: Theme.colors.surfaceContainerLow
    readonly property int count: attachments ? attachments.length : 0
    readonly property bool counted: count >= 4
    readonly property int tiles: counted ? 3 : count

    objectName: "thumbStack"
    implicitWidth: tiles > 0 ? (tiles - 1) * 22 + 36 : 0
    implicitHeight: 36

    Repeater {
        model: root.tiles
        delegate: Rectangle {
            id: tile
            required property int index
            readonly property bool isCounter: root.counted && index === 2
            readonly property var attachment: isCounter ? null : root.attachments[index]
            readonly property bool picture: attachment !== null && attachment.state === "ready" && attachment.kind === "image"
            objectName: isCounter ? "thumbCounter" : "thumbTile"
            x: index * 22
            z: index
            width: 36
            height: 36
            radius: 10
            color: root.color

            // Smooth-cornered items draw nothing inside pop-ups here: plain rounded
            // rectangles stand in.
            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: 8
                clip: true
                color: Theme.colors.surfaceContainerLow
                Image {
                    visible: tile.picture
                    anchors.fill: parent
                    source: tile.picture ? tile.attachment.path : ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
                AppIcon {
                    visible: !tile.isCounter && !tile.picture
                    anchors.centerIn: parent
                    size: 14
                    name: !tile.attachment ? "" : tile.attachment.failed ? "error"
                        : tile.attachment.remoteKind === "image" ? "photo"
                        : tile.attachment.remoteKind === "video" ? "videocam"
                        : tile.attachment.remoteKind === "audio" ? "audiotrack" : "description"
                    color: tile.attachment && tile.attachment.failed ? Theme.colors.error : Theme.colors.onSurfaceVariant
                }
                AppText {
                    objectName: "thumbCounterText"
                    visible: tile.isCounter
                    anchors.centerIn: parent
                    text: "+" + (root.count - 2)
                    textStyle: Theme.typography.labelMedium
                    font.weight: Font.DemiBold
                }
            }
        }
    }
}
