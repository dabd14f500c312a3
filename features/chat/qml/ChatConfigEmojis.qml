import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The verification emojis: a heading and a grid of numbered cards, three columns from
// 380 wide, two below.
ColumnLayout {
    id: root

    property var emojis: []
    property string title
    property string subtitle
    property string badge
    readonly property int columns: width >= 380 ? 3 : 2
    readonly property real cardWidth: (width - (columns - 1) * 10) / columns

    spacing: 16

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textStyle: Theme.typography.titleMedium
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.subtitle
            color: Theme.colors.onSurfaceVariant
            textStyle: Theme.typography.bodySmall
        }
        AppChip {
            Layout.alignment: Qt.AlignHCenter
            visible: root.badge !== ""
            label: root.badge
        }
    }
    Flow {
        id: grid
        objectName: "chatConfigEmojiGrid"
        Layout.fillWidth: true
        spacing: 10
        Repeater {
            model: root.emojis
            Rectangle {
                required property string modelData
                required property int index
                width: root.cardWidth
                height: 96
                radius: 12
                color: Theme.colors.surface
                border.color: Theme.colors.outlineVariant
                AppText {
                    x: 8
                    y: 6
                    text: index + 1
                    textStyle: Theme.typography.labelSmall
                    color: Theme.colors.onSurfaceVariant
                }
                Text {
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: -8
                    text: modelData
                    font.pixelSize: 34
                }
                AppText {
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 8
                    width: parent.width - 8
                    x: 4
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: SasEmojiNames.name(modelData)
                    textStyle: Theme.typography.bodySmall
                }
            }
        }
    }
}
