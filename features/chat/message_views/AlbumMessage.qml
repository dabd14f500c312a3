import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// A run of pictures and videos of one sender as one 244-wide bubble: the first four in a
// 240 grid, "+N" on the fourth cell for the rest. In selection mode the grid is dimmed,
// takes no taps, and shows how many of its events are selected with a way to change that.
MessageBubbleShell {
    id: root

    required property var message
    signal openMedia(var eventIds, string eventId, bool selectOnly)

    readonly property var events: message.media
    readonly property var face: MediaBubbles.albumFace(events.length, message.selectionMode, message.selectedIds.length)
    readonly property real cell: (240 - 2) / 2

    isOwn: message.isOwn
    showNub: message.isLastInGroup
    reactionList: message.reactionList
    reactionSummary: message.reactionChipText

    SmoothRect {
        id: bubble
        objectName: "albumBubble"
        readonly property var radii: ChatStyleTokens.bubbleRadius(root.message.isLastInGroup, root.message.isOwn)
        color: ChatStyleTokens.bubbleColor(root.message.isOwn)
        smoothing: 1.0
        radius: ChatStyleTokens.cornerRadius
        topLeftRadius: radii.topLeft
        topRightRadius: radii.topRight
        bottomLeftRadius: radii.bottomLeft
        bottomRightRadius: radii.bottomRight
        implicitWidth: 244
        implicitHeight: column.implicitHeight + 4
        width: implicitWidth
        height: implicitHeight

        ColumnLayout {
            id: column
            x: 2
            y: 2
            width: 240
            spacing: 0
            MessageBubbleHeader {
                id: header
                isOwn: root.message.isOwn
                senderName: root.message.senderName
                forwarded: root.events.length > 0 && root.events[0].forwarded
                hasReply: false
                forwardedColor: ChatStyleTokens.withAlpha(ChatStyleTokens.onBubbleColor(root.message.isOwn), 0.72)
                Layout.fillWidth: true
                Layout.margins: 6
                Layout.bottomMargin: header.bottomGap
            }
            Item {
                objectName: "albumGrid"
                implicitWidth: 240
                implicitHeight: 240
                ClipSmoothRect {
                    anchors.fill: parent
                    radius: ChatStyleTokens.mediaRadius
                    Grid {
                        columns: 2
                        spacing: 2
                        Repeater {
                            model: root.face.cells
                            delegate: Item {
                                id: cellItem
                                required property int index
                                readonly property var media: root.events[index]
                                objectName: "albumCell" + index
                                width: root.cell
                                height: root.cell
                                Loader {
                                    anchors.fill: parent
                                    sourceComponent: cellItem.media.isVideo ? videoCell : imageCell
                                }
                                Component {
                                    id: videoCell
                                    MatrixVideo {
                                        eventId: cellItem.media.eventId
                                        contentUri: cellItem.media.contentUri
                                        fileName: cellItem.media.fileName
                                        fileSize: cellItem.media.fileSize
                                        encrypted: cellItem.media.encrypted
                                        thumbnailUri: cellItem.media.thumbnailUri
                                        localPath: MediaBubbles.sendingFile(cellItem.media.localPath)
                                        durationMs: cellItem.media.durationMs
                                    }
                                }
                                Component {
                                    id: imageCell
                                    MatrixImage {
                                        contentUri: cellItem.media.thumbnailUri !== "" ? cellItem.media.thumbnailUri : cellItem.media.contentUri
                                        fileName: cellItem.media.fileName
                                        fileSize: cellItem.media.thumbnailUri !== "" ? -1 : cellItem.media.fileSize
                                        localPath: MediaBubbles.sendingFile(cellItem.media.localPath)
                                        errorView: Component { MediaErrorTile { eventId: cellItem.media.eventId } }
                                        MediaMetaGradientOverlay {
                                            visible: !(root.face.plusCell && cellItem.index === 3)
                                            time: cellItem.media.time
                                        }
                                    }
                                }
                                Rectangle {
                                    objectName: "albumPlus"
                                    anchors.fill: parent
                                    visible: root.face.plusCell && cellItem.index === 3
                                    color: Qt.rgba(0, 0, 0, 0.55)
                                    AppText {
                                        anchors.centerIn: parent
                                        text: "+" + root.face.extra
                                        textStyle: Theme.typography.headlineSmall
                                        color: "white"
                                    }
                                }
                            }
                        }
                    }
                    // Dark layer of selection mode; input passes through to the overlay above.
                    Rectangle {
                        anchors.fill: parent
                        visible: root.face.dimmed
                        color: Qt.rgba(Theme.colors.shadow.r, Theme.colors.shadow.g, Theme.colors.shadow.b, 0.45)
                    }
                }
                Grid {
                    objectName: "albumTapGrid"
                    columns: 2
                    spacing: 2
                    Repeater {
                        model: root.face.cells
                        delegate: MouseArea {
                            required property int index
                            objectName: "albumTap" + index
                            width: root.cell
                            height: root.cell
                            enabled: !root.face.dimmed
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.openMedia(root.message.eventIds, root.events[index].eventId, false)
                        }
                    }
                }
                ColumnLayout {
                    objectName: "albumSelectionCount"
                    visible: root.face.showsCount
                    anchors.centerIn: parent
                    spacing: 4
                    AppText {
                        objectName: "albumSelectedCount"
                        text: root.face.countText
                        textStyle: Theme.typography.labelSmall
                        color: "white"
                        Layout.alignment: Qt.AlignHCenter
                    }
                    AppButton {
                        objectName: "albumModifySelection"
                        text: ChatTexts.t("chat.media_viewer.modify_selection")
                        type: AppButton.Text
                        spacing: AppButton.Compact
                        buttonTextColor: "white"
                        pressHandler: function () {
                            root.openMedia(root.message.eventIds, root.message.selectedIds[0], true)
                        }
                        Layout.alignment: Qt.AlignHCenter
                    }
                }
            }
        }
    }
}
