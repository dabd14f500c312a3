import QtQuick
import QtQuick.Layouts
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
    implicitHeight: body.implicitHeight + 12 + (done ? 12 : 18)
    radius: 16
    color: Theme.colors.surfaceContainer
    border.width: 1
    border.color: Theme.colors.outlineVariant
    clip: true

    RowLayout {
        id: body
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 10
        AppIcon {
            objectName: "varnelFillDoneIcon"
            visible: root.done
            Layout.alignment: Qt.AlignVCenter
            name: "check_circle"
            size: 20
            color: Theme.colors.primary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                AppText {
                    objectName: "varnelFillTitle"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    text: root.title
                    textStyle: Theme.typography.bodyMedium
                    weight: Font.DemiBold
                }
                // The percent in boxes of one digit's width each, so it does not jitter as
                // it counts up (the font's tabular figures are out of reach here).
                Row {
                    objectName: "varnelFillPercent"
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
            }
            AppText {
                objectName: "varnelFillMeta"
                Layout.fillWidth: true
                visible: root.meta.length > 0
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.meta
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            AppText {
                objectName: "varnelFillStatus"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.status
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
        }
        Loader {
            Layout.alignment: Qt.AlignVCenter
            active: !!root.trailing
            visible: active
            sourceComponent: root.trailing
        }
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
