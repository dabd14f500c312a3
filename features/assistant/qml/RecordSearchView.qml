import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant
import Pellum.Features.Chat
import Pellum.Features.Collection

// The results card of a record search: a folder tab naming the collection and its match
// count over a card of up to five matches, as a table from 520 wide and as compact rows
// below, with a row that opens the rest when there are more; while the matches load, an
// area of their height with a ring; after a failure, its text.
Column {
    id: root
    //! The card's state (a RecordSearchCardState).
    property var card: null
    //! The text of a key, and of a key with its `{}` filled.
    property var t: function (key) { return key }
    property var tf: function (key, args) { return key }
    //! Sends a record into the chat open beside the assistant (a RecordSendState); null:
    //! the records carry no send control.
    property var send: null
    //! Whether the layout runs right to left: the tab, the square corner and the fillet move
    //! to the right.
    readonly property bool rightToLeft: LayoutMirroring.enabled
    readonly property color cardColor: Theme.colors.surfaceContainer
    readonly property bool wide: width >= 520
    readonly property var rows: card ? card.rows : []
    readonly property string phase: card ? card.phase : "loading"
    // Room for covers only when a shown record has one.
    readonly property bool hasCovers: card ? card.hasCovers : false

    signal openCollection()
    signal openRecord(string recordUid)
    signal openMatches()

    objectName: "recordSearchCard"
    spacing: 0

    // The tab with the fillet beside its end edge.
    Item {
        width: root.width
        height: tab.height
        // Half a pixel into the body, so no seam shows between them.
        z: 1
        Rectangle {
            id: tab
            objectName: "recordSearchTab"
            x: root.rightToLeft ? parent.width - width : 0
            y: 0.5
            width: tabRow.implicitWidth + 22
            height: tabRow.implicitHeight + 14
            radius: 12
            color: root.cardColor
            // Square bottom corners.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }
            RowLayout {
                id: tabRow
                x: root.rightToLeft ? 10 : 12
                y: 8
                spacing: 8
                AppIcon {
                    name: "table_chart"
                    size: 16
                    color: Theme.colors.onSurfaceVariant
                }
                AppText {
                    objectName: "recordSearchTabName"
                    Layout.maximumWidth: 220
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    text: root.card ? root.card.collectionName : ""
                    textStyle: Theme.typography.bodyMediumEmphasized
                    color: Theme.colors.onSurface
                }
                Rectangle {
                    implicitWidth: countText.implicitWidth + 12
                    implicitHeight: countText.implicitHeight + 2
                    radius: height / 2
                    color: Theme.colors.surfaceContainerHighest
                    AppText {
                        id: countText
                        objectName: "recordSearchCount"
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: root.card ? String(root.card.count) : ""
                        textStyle: Theme.typography.labelSmall
                    }
                }
                AppIcon {
                    name: "open_in_new"
                    size: 12
                    color: Theme.colors.onSurfaceVariant
                }
            }
            MouseArea {
                id: tabPress
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.openCollection()
            }
            ToolTip.visible: tabPress.containsMouse
            ToolTip.text: root.t("common.open")
            Accessible.role: Accessible.Button
            Accessible.name: (root.card ? root.card.collectionName + ", " + root.card.count : "")
            Accessible.onPressAction: root.openCollection()
        }
        FilletPainter {
            objectName: "recordSearchFillet"
            width: 10
            height: 10
            x: root.rightToLeft ? tab.x - width : tab.x + tab.width
            y: tab.y + tab.height - height
            discLeft: root.rightToLeft
            color: root.cardColor
        }
    }

    // The body: radius 16 but square at the top corner on the tab's side.
    Rectangle {
        id: body
        objectName: "recordSearchBody"
        width: root.width
        height: content.height
        radius: 16
        color: root.cardColor
        clip: true
        Rectangle {
            x: root.rightToLeft ? parent.width - width : 0
            width: 16
            height: 16
            color: parent.color
        }
        Column {
            id: content
            width: parent.width

            AppText {
                objectName: "recordSearchFailed"
                visible: root.phase === "failed"
                x: 12
                width: parent.width - 24
                topPadding: 12
                bottomPadding: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.t("varnel.search.load_failed")
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            Item {
                objectName: "recordSearchLoading"
                visible: root.phase === "loading"
                width: parent.width
                height: visible && root.card ? root.card.loadingHeight : 0
                AppCircularProgress {
                    anchors.centerIn: parent
                    size: 16
                }
            }
            Loader {
                active: root.phase === "loaded"
                visible: active
                width: parent.width
                sourceComponent: root.wide ? table : compactRows
            }
            // The rest of the matches.
            Column {
                visible: root.card !== null && root.card.moreCount > 0
                width: parent.width
                ResultDivider { width: parent.width }
                Item {
                    objectName: "recordSearchShowMore"
                    width: parent.width
                    height: moreRow.implicitHeight + 20
                    RowLayout {
                        id: moreRow
                        anchors.centerIn: parent
                        spacing: 4
                        AppText {
                            objectName: "recordSearchShowMoreText"
                            textFormat: Text.PlainText
                            text: root.card ? root.tf("varnel.search.show_more", [String(root.card.moreCount)]) : ""
                            textStyle: Theme.typography.labelMedium
                            color: Theme.colors.primary
                        }
                        AppIcon {
                            name: root.rightToLeft ? "chevron_left" : "chevron_right"
                            size: 16
                            color: Theme.colors.primary
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.openMatches()
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: moreRow.children[0].text
                    Accessible.onPressAction: root.openMatches()
                }
            }
        }
    }

    // The divider between all rows of the card.
    component ResultDivider: Rectangle {
        height: 1
        color: Theme.colors.outlineVariant
        opacity: 0.5
    }

    // The share picker the send controls open, at the control pressed.
    ShareToChat {
        id: sharePicker
        objectName: "recordSharePicker"
        width: 0
        height: 0
    }

    // A record's title as the rows and the table show it.
    component TitleText: AppText {
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }

    // Narrow: one compact row per match.
    Component {
        id: compactRows
        Column {
            objectName: "recordSearchRows"
            Repeater {
                model: root.rows
                Column {
                    id: compact
                    required property var modelData
                    required property int index
                    width: root.width
                    ResultDivider {
                        visible: compact.index > 0
                        width: parent.width
                    }
                    RecordSearchRow {
                        width: parent.width
                        row: compact.modelData
                        card: root.card
                        send: root.send
                        picker: sharePicker
                        covered: root.hasCovers
                        t: root.t
                        onTapped: root.openRecord(compact.modelData.uid)
                    }
                }
            }
        }
    }

    // Wide: a table of the column fields, scrolling sideways when they need more room.
    Component {
        id: table
        Item {
            id: tableRoot
            objectName: "recordSearchTable"
            readonly property var layout: root.card ? root.card.tableLayout(root.width) : ({ widths: [], width: 0, scrolls: false })
            readonly property var names: root.card ? root.card.columnNames : []
            width: root.width
            height: 32 + root.rows.length * 45
            Flickable {
                id: sideways
                objectName: "recordSearchTableScroll"
                x: root.rightToLeft ? 48 : 0
                width: root.width - 48
                height: parent.height
                contentWidth: tableRoot.layout.width
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                interactive: tableRoot.layout.scrolls
                clip: true
                Column {
                    width: tableRoot.layout.width
                    Row {
                        height: 32
                        Repeater {
                            model: tableRoot.names
                            Item {
                                required property string modelData
                                required property int index
                                width: tableRoot.layout.widths[index] || 0
                                height: 32
                                clip: true
                                AppText {
                                    objectName: "recordSearchHeader"
                                    x: 12
                                    width: parent.width - 24
                                    anchors.verticalCenter: parent.verticalCenter
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    textFormat: Text.PlainText
                                    text: modelData
                                    textStyle: Theme.typography.labelSmall
                                    color: Theme.colors.onSurfaceVariant
                                }
                            }
                        }
                    }
                    Repeater {
                        model: root.rows
                        Column {
                            id: tableRow
                            required property var modelData
                            width: tableRoot.layout.width
                            ResultDivider { width: parent.width }
                            // The row and its tap area share one place: the column would
                            // stack the tap area below the row as a second row's height.
                            Item {
                                width: parent.width
                                height: 44
                                Row {
                                    objectName: "recordSearchTableRow"
                                    height: 44
                                    // The title cell.
                                    Item {
                                        width: tableRoot.layout.widths[0] || 0
                                        height: 44
                                        clip: true
                                        RecordCover {
                                            id: tableCover
                                            objectName: "recordSearchCover"
                                            visible: root.hasCovers
                                            width: 24
                                            height: 24
                                            x: 12
                                            anchors.verticalCenter: parent.verticalCenter
                                            cover: tableRow.modelData.cover
                                            iconSize: 12
                                            radius: 6
                                        }
                                        TitleText {
                                            readonly property real coverRoom: root.hasCovers ? tableCover.width + 8 : 0
                                            x: 12 + coverRoom
                                            width: parent.width - 24 - coverRoom
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: tableRow.modelData.title
                                            textStyle: Theme.typography.bodyMedium
                                            font.weight: Font.Medium
                                        }
                                    }
                                    Repeater {
                                        model: tableRow.modelData.cells
                                        Item {
                                            required property string modelData
                                            required property int index
                                            width: tableRoot.layout.widths[index + 1] || 0
                                            height: 44
                                            clip: true
                                            AppText {
                                                objectName: "recordSearchCell"
                                                x: 12
                                                width: parent.width - 24
                                                anchors.verticalCenter: parent.verticalCenter
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                                textFormat: Text.PlainText
                                                text: modelData
                                                textStyle: Theme.typography.bodyMedium
                                            }
                                        }
                                    }
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: root.openRecord(tableRow.modelData.uid)
                                }
                            }
                        }
                    }
                }
            }
            // The send column, outside the part that scrolls; bordered when the table
            // scrolls under it.
            Column {
                objectName: "recordSearchSendColumn"
                x: root.rightToLeft ? 0 : root.width - 48
                width: 48
                Item { width: 48; height: 32 }
                Repeater {
                    model: root.rows
                    Column {
                        id: sendCell
                        required property var modelData
                        width: 48
                        ResultDivider { width: 48 }
                        Item {
                            width: 48
                            height: 44
                            RecordSendButton {
                                anchors.centerIn: parent
                                card: root.card
                                send: root.send
                                picker: sharePicker
                                t: root.t
                                record: sendCell.modelData
                            }
                        }
                    }
                }
            }
            Rectangle {
                objectName: "recordSearchSendBorder"
                visible: tableRoot.layout.scrolls
                x: root.rightToLeft ? 48 : root.width - 48
                width: 1 / Screen.devicePixelRatio
                height: parent.height
                color: Theme.colors.outlineVariant
            }
        }
    }
}
