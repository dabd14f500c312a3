import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// One step of the assistant's work: its label (and a trailing text the footer adds), and,
// when it has details, a chevron that opens a box of them (the model's reasoning in
// italics, earlier progress or the other calls' labels), which scrolls inside its height.
ColumnLayout {
    id: root
    property string label
    property string trailingText
    //! Maps with "kind" ("reasoning" or "line") and "text".
    property var details: []
    property bool expanded: false
    signal toggle()

    readonly property bool canExpand: !!details && details.length > 0
    //! The transcript's line style.
    readonly property var lineStyle: Theme.typography.bodySmall
    readonly property color lineColor: Theme.colors.onSurfaceVariant
    readonly property real lineSize: 13
    readonly property real detailMaxHeight: 240

    objectName: "varnelStepLine"
    spacing: 0

    Item {
        id: header
        objectName: "varnelStepHeader"
        implicitWidth: headerRow.implicitWidth
        implicitHeight: headerRow.implicitHeight + 2 * 2
        // The header takes the column's width and its row only what it needs; a maximum tied
        // to the column's own width would hold the column at its first width of 0.
        Layout.fillWidth: true
        Rectangle {
            width: headerRow.width
            height: parent.height
            radius: Theme.radiusS
            color: Theme.colors.onSurface
            opacity: press.pressed && root.canExpand ? 0.08 : 0
        }
        RowLayout {
            id: headerRow
            y: 2
            width: Math.min(implicitWidth, header.width)
            spacing: 0
            AppText {
                objectName: "assistantStepLine"
                Layout.fillWidth: true
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: root.label
                font.family: root.lineStyle.font.family
                font.pixelSize: root.lineSize
                lineHeight: 1.35
                lineHeightMode: Text.ProportionalHeight
                color: root.lineColor
            }
            AppText {
                objectName: "varnelStepTrailing"
                visible: root.trailingText.length > 0
                textFormat: Text.PlainText
                text: "  " + root.trailingText
                font.family: root.lineStyle.font.family
                font.pixelSize: root.lineSize
                color: root.lineColor
                opacity: 0.7
            }
            AppIcon {
                objectName: "varnelStepChevron"
                visible: root.canExpand
                Layout.leftMargin: Theme.spaceXS
                size: 12
                name: root.expanded ? "expand_less" : "expand_more"
                color: root.lineColor
            }
        }
        MouseArea {
            id: press
            width: headerRow.width
            height: parent.height
            enabled: root.canExpand
            cursorShape: root.canExpand ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: root.toggle()
        }
    }

    Rectangle {
        objectName: "varnelStepDetails"
        visible: root.expanded && root.canExpand
        Layout.fillWidth: true
        Layout.topMargin: 6
        implicitHeight: Math.min(root.detailMaxHeight, detailColumn.implicitHeight + 2 * Theme.spaceM)
        radius: Theme.radiusM
        color: Theme.colors.surfaceContainer
        Flickable {
            id: detailScroll
            objectName: "varnelStepDetailScroll"
            anchors.fill: parent
            anchors.margins: Theme.spaceM
            clip: true
            contentHeight: detailColumn.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            Column {
                id: detailColumn
                width: detailScroll.width
                spacing: 6
                Repeater {
                    model: root.expanded ? root.details : []
                    AppText {
                        required property var modelData
                        objectName: "varnelStepDetailLine"
                        width: detailColumn.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: modelData.text
                        font.family: root.lineStyle.font.family
                        font.pixelSize: root.lineSize
                        font.italic: modelData.kind === "reasoning"
                        lineHeight: 1.35
                        lineHeightMode: Text.ProportionalHeight
                        color: root.lineColor
                    }
                }
            }
        }
    }
}
