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
            textStyle: Theme.typography.titleMediumEmphasized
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
            objectName: "chatConfigEmojiBadge"
            Layout.alignment: Qt.AlignHCenter
            visible: root.badge !== ""
            type: "generic"
            label: root.badge
            showBorder: false
            verticalPadding: 4
            backgroundColor: Theme.withAlpha(Theme.colors.primaryContainer, 179)
            avatar: Component { AppIcon { name: "devices"; size: 14; color: Theme.colors.onPrimaryContainer } }
        }
    }
    // Rows of `columns` cards; a last, shorter row is centred.
    Column {
        id: grid
        objectName: "chatConfigEmojiGrid"
        readonly property int rows: Math.ceil(root.emojis.length / root.columns)
        Layout.fillWidth: true
        spacing: 10
        Repeater {
            model: grid.rows
            Row {
                id: cardRow
                required property int index
                readonly property int first: index * root.columns
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                Repeater {
                    model: root.emojis.slice(cardRow.first, cardRow.first + root.columns)
                    Rectangle {
                        required property string modelData
                        required property int index
                        objectName: "chatConfigEmojiCard"
                        width: root.cardWidth
                        height: 96
                        radius: 12
                        color: Theme.colors.surface
                        border.color: Theme.colors.outlineVariant
                        AppText {
                            x: 8
                            y: 6
                            text: cardRow.first + index + 1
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
                            maximumLineCount: 1
                            text: SasEmojiNames.name(modelData)
                            textStyle: Theme.typography.bodySmall
                        }
                    }
                }
            }
        }
    }
}
