import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot

// One fill as a card at most 400 wide: while it runs, its title with the whole percent and
// the comet-and-shine bar along its bottom edge; once ended, a done icon before its texts.
// Under the title the chats and messages line, when given, and the status line; a control
// of the view's own (stop) may stand at its end.
Rectangle {
    id: root

    property string title
    property string percent
    //! From 0 to 1 while the fill runs.
    property real progress: 0
    property bool done: false
    property string meta
    property string status
    //! The control at the card's end; null: none.
    property Component trailing: null

    objectName: "varnelFillCard"
    implicitWidth: 400
    // Summed from the texts, each wrapped at a width known at once: a card built while the
    // transcript scrolls has its final height before it is placed, so the rows around it
    // never move when its layout settles.
    implicitHeight: 12 + texts.height + (done ? 12 : 18)
    radius: 16
    color: Theme.colors.surfaceContainer
    border.width: 1
    border.color: Theme.colors.outlineVariant
    clip: true

    readonly property real textsLeft: 14 + (done ? doneIcon.width + 10 : 0)
    readonly property real textsWidth: Math.max(0, width - textsLeft - 14 - (trailingSlot.active ? trailingSlot.width + 10 : 0))

    AppIcon {
        id: doneIcon
        objectName: "varnelFillDoneIcon"
        visible: root.done
        x: 14
        y: 12 + (texts.height - height) / 2
        name: "check_circle"
        size: 20
        color: Theme.colors.primary
    }

    Item {
        id: texts
        x: root.textsLeft
        y: 12
        width: root.textsWidth
        height: status.y + status.height

        AppText {
            id: title
            objectName: "varnelFillTitle"
            width: parent.width - (percent.visible ? percent.width + 8 : 0)
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            text: root.title
            textStyle: Theme.typography.bodyMedium
            weight: Font.DemiBold
        }
        // The percent in boxes of one digit's width each, so it does not jitter as it counts
        // up (the font's tabular figures are out of reach here).
        Row {
            id: percent
            objectName: "varnelFillPercent"
            anchors.right: parent.right
            anchors.verticalCenter: title.verticalCenter
            visible: !root.done && root.percent.length > 0
            readonly property string text: root.percent
            Repeater {
                model: root.done ? [] : root.percent.split("")
                AppText {
                    required property string modelData
                    width: modelData === "%" ? implicitWidth : digit.advanceWidth
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: modelData
                    textStyle: Theme.typography.labelMedium
                    color: Theme.colors.onSurfaceVariant
                }
            }
            TextMetrics {
                id: digit
                text: "0"
                font: Theme.typography.labelMedium.font
            }
        }
        AppText {
            id: meta
            objectName: "varnelFillMeta"
            y: title.height + 2
            width: parent.width
            visible: root.meta.length > 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.meta
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
        AppText {
            id: status
            objectName: "varnelFillStatus"
            y: (meta.visible ? meta.y + meta.height : title.height) + 2
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.status
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
    }
    Loader {
        id: trailingSlot
        x: root.width - 14 - width
        y: 12 + (texts.height - height) / 2
        active: !!root.trailing
        visible: active
        sourceComponent: root.trailing
    }

    AutopilotProgressBar {
        objectName: "varnelFillBar"
        visible: !root.done
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        progress: root.progress
        color: Theme.colors.tertiary
    }
}
