import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// A shared contact card: its name once the card is read, with a button that saves the
// card. While it loads, or when it could not be read, a plain bubble says so; a large card
// or one of unknown size waits for a tap before it is fetched.
Item {
    id: root

    required property var message
    property real screenWidth: 1000
    // The row's room for the bubble; the bubble never overflows it.
    property real availableWidth: 100000

    readonly property real bubbleWidth: Math.min(ChatStyleTokens.maxWidthFor(screenWidth), availableWidth)
    readonly property color onBubble: ChatStyleTokens.onBubbleColor(message.isOwn)

    implicitWidth: card.visible ? card.implicitWidth : status.implicitWidth
    implicitHeight: card.visible ? card.implicitHeight : status.implicitHeight

    ContactCardState {
        id: state_
        message: root.message
        onSaved: Snackbars.showSuccess(ChatTexts.t("chat.contact_saved"))
        onSaveFailed: Snackbars.showError(ChatTexts.t("chat.contact_download_failed"))
    }

    MediaBubbleFrame {
        id: card
        objectName: "contactCard"
        visible: state_.face === "card"
        width: root.width
        message: root.message
        bubbleWidth: root.bubbleWidth
        captionShown: root.message.media[0].hasCaption
        captionOnBubble: false
        timeShown: true
        body: RowLayout {
            implicitWidth: root.bubbleWidth - 4
            spacing: 10
            AppAvatar {
                name: state_.displayName
                size: 40
                backgroundColor: ChatStyleTokens.withAlpha(root.onBubble, 0.16)
                foregroundColor: root.onBubble
                Layout.margins: 6
            }
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                AppText {
                    text: ChatTexts.t("chat.contact_card")
                    textStyle: Theme.typography.labelSmall
                    color: ChatStyleTokens.metaInlineColor(root.message.isOwn)
                }
                AppText {
                    objectName: "contactName"
                    text: state_.displayName
                    textStyle: Theme.typography.bodyMedium
                    font.weight: Font.Bold
                    color: root.onBubble
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
            }
            AppIconButton {
                objectName: "contactSave"
                icon: "download"
                buttonSize: 32
                tooltip: ChatTexts.t("chat.contact_tooltip_download")
                color: root.onBubble
                isLoading: state_.saving
                pressHandler: function () { state_.save() }
                Layout.rightMargin: 6
            }
        }
    }

    SmoothRect {
        id: status
        objectName: "contactStatus_" + state_.face
        visible: !card.visible
        readonly property var radii: ChatStyleTokens.bubbleRadius(root.message.isLastInGroup, root.message.isOwn)
        x: root.message.isOwn ? root.width - width : 0
        color: ChatStyleTokens.bubbleColor(root.message.isOwn)
        smoothing: 1.0
        radius: ChatStyleTokens.cornerRadius
        topLeftRadius: radii.topLeft
        topRightRadius: radii.topRight
        bottomLeftRadius: radii.bottomLeft
        bottomRightRadius: radii.bottomRight
        implicitWidth: root.bubbleWidth
        implicitHeight: statusRow.implicitHeight + 4 + 16
        width: implicitWidth
        height: implicitHeight

        MouseArea {
            anchors.fill: parent
            enabled: state_.face === "tap"
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: state_.load()
        }
        RowLayout {
            id: statusRow
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 10
            AppAvatar {
                visible: state_.face !== "failed"
                name: ChatTexts.t("chat.contact_card")
                size: 48
            }
            AppIcon {
                visible: state_.face === "failed"
                name: "error"
                size: 24
                color: Theme.colors.error
            }
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                AppText {
                    text: state_.face === "failed" ? ChatTexts.t("chat.contact_load_failed") : ChatTexts.t("chat.contact_card")
                    textStyle: Theme.typography.labelSmall
                    color: Theme.colors.onSurfaceVariant
                }
                AppText {
                    text: state_.face === "failed" ? ChatTexts.t("chat.contact_load_failed")
                        : state_.face === "tap" ? ChatTexts.t("chat.media.tap_to_load")
                        : ChatTexts.t("chat.contact_loading")
                    textStyle: Theme.typography.bodyMedium
                    color: state_.face === "failed" ? Theme.colors.error : ChatStyleTokens.onBubbleColor(root.message.isOwn)
                }
            }
            Spinner {
                visible: state_.face === "loading"
                width: 18
                height: 18
            }
        }
    }
}
