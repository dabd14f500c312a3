import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// One attachment slot as its state shows it: picking (a dimmed spinner, no badge),
// downloading (a spinner), download failed (tap to retry), or the file itself (a picture
// for an image, else kind glyph, name and size) under a spinner while checked and an
// error mark when the room refused it.
Item {
    id: root

    required property var slot
    // The composer's controller, or any owner of the slots with the same two operations.
    required property QtObject controller
    readonly property string state_: slot.state
    readonly property bool picture: slot.kind === "image" && (state_ === "ready" || state_ === "checking" || state_ === "rejected")
    readonly property bool square: state_ === "picking" || state_ === "downloading" || picture

    objectName: "composerTile_" + state_
    width: body.width + ComposerMetrics.badgeMargin
    height: ComposerMetrics.tile + ComposerMetrics.badgeMargin

    Rectangle {
        id: body
        y: ComposerMetrics.badgeMargin
        width: root.square ? ComposerMetrics.tile : Math.min(190, row.implicitWidth + 24)
        height: ComposerMetrics.tile
        radius: 10
        clip: true
        color: root.state_ === "downloadFailed" ? Theme.withAlpha(Theme.colors.errorContainer, 89)
                                                : Theme.colors.surfaceContainerLow
        border.width: root.state_ === "downloadFailed" ? 0.5 : 0
        border.color: Theme.withAlpha(Theme.colors.error, 77)

        Spinner {
            visible: root.state_ === "picking" || root.state_ === "downloading"
            anchors.centerIn: parent
            width: root.state_ === "picking" ? 20 : 18
            height: width
            strokeWidth: 2
            color: root.state_ === "picking" ? Theme.colors.onSurfaceVariant : Theme.colors.primary
            opacity: root.state_ === "picking" ? 0.6 : 1
        }
        Image {
            visible: root.picture
            anchors.fill: parent
            source: root.picture ? root.slot.path : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
        Row {
            id: row
            visible: !root.square
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            spacing: 8
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: root.state_ === "downloadFailed" ? "refresh"
                    : root.slot.kind === "video" ? "videocam" : root.slot.kind === "audio" ? "audiotrack" : "description"
                size: 20
                color: root.state_ === "downloadFailed" ? Theme.colors.error : Theme.colors.onSurfaceVariant
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                AppText {
                    width: Math.min(implicitWidth, 130)
                    text: root.slot.name !== undefined ? root.slot.name : ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textStyle: Theme.typography.bodySmall
                }
                AppText {
                    text: root.state_ === "downloadFailed" ? ChatTexts.t("common.retry")
                                                           : (root.slot.sizeText !== undefined ? root.slot.sizeText : "")
                    textStyle: Theme.typography.labelSmall
                    color: root.state_ === "downloadFailed" ? Theme.colors.error : Theme.colors.onSurfaceVariant
                    font.weight: root.state_ === "downloadFailed" ? Font.DemiBold : Font.Normal
                }
            }
        }
        // Checking, or refused by the room: the whole tile is covered.
        Rectangle {
            objectName: "tileOverlay"
            visible: root.state_ === "checking" || root.state_ === "rejected"
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.35)
            Spinner {
                visible: root.state_ === "checking"
                anchors.centerIn: parent
                width: 20
                height: 20
                strokeWidth: 2
                color: "white"
            }
            AppIcon {
                objectName: "tileError"
                visible: root.state_ === "rejected"
                anchors.centerIn: parent
                name: "error"
                size: 22
                color: Theme.colors.error
                ToolTip.visible: errorHover.hovered
                ToolTip.text: root.slot.error
                HoverHandler { id: errorHover }
            }
        }
        TapHandler {
            enabled: root.state_ === "downloadFailed"
            onTapped: root.controller.retryFailedDownloadOf(root.slot.id)
        }
    }
    ComposerRemoveBadge {
        visible: root.state_ !== "picking"
        anchors.right: parent.right
        anchors.top: parent.top
        tooltip: ChatTexts.t("common.remove")
        onTapped: root.controller.removeAttachment(root.slot.id)
    }
}
