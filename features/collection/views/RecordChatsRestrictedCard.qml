import QtQuick
import Pellum.Ui
import Pellum.Features.Chat
import Pellum.Features.Collection

// A linked message this device cannot show (its room or the message is not here): who
// attached it, and when.
Item {
    id: root
    objectName: "recordChatsRestrictedCard"

    property string title
    property string time

    implicitHeight: card.height + 24

    Rectangle {
        anchors.fill: parent
        color: ChatStyleTokens.windowBg
    }
    Rectangle {
        id: card
        x: 10
        y: 12
        width: parent.width - 20
        height: column.implicitHeight + 24
        radius: 12
        color: Theme.colors.surfaceContainer
        border.width: 1
        border.color: Theme.colors.outlineVariant
        Column {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 6
            Row {
                width: parent.width
                spacing: 8
                AppIcon { id: lock; name: "lock"; size: 16; color: Theme.colors.onSurfaceVariant }
                AppText {
                    objectName: "recordChatsRestrictedTitle"
                    width: parent.width - lock.width - 8
                    text: root.title
                    wrapMode: Text.Wrap
                }
            }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignRight
                text: root.time
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.outline
            }
        }
    }
}
