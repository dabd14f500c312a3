import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The strip of the edited message, the reply target and the link card, in that order; no
// link card during an edit, and no space with none of them.
Flickable {
    id: root

    required property ChatComposerController controller
    // composerEventRef and composerLinkCard values; null without a controller.
    readonly property var editingEvent: controller ? controller.editing : null
    readonly property var replyEvent: controller ? controller.replyTo : null
    readonly property var preview: controller ? controller.linkPreview : null
    readonly property bool hasEdit: editingEvent !== null && editingEvent.eventId !== ""
    readonly property bool hasReply: replyEvent !== null && replyEvent.eventId !== ""
    readonly property bool hasLink: preview !== null && preview.url !== "" && !hasEdit
    signal jumpRequested(string eventId)

    objectName: "composerReplyAndLinkRow"
    visible: hasEdit || hasReply || hasLink
    implicitHeight: visible ? ComposerMetrics.stripHeight + 2 : 0
    contentWidth: strip.implicitWidth
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    clip: true

    Row {
        id: strip
        spacing: ComposerMetrics.margin
        height: ComposerMetrics.stripHeight

        // The message being edited: tapping it shows it in the timeline.
        Rectangle {
            objectName: "composerEditPreview"
            visible: root.hasEdit
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(280, editColumn.implicitWidth + 24)
            height: ComposerMetrics.tile - ComposerMetrics.badgeMargin
            radius: 8
            color: ChatStyleTokens.composerReplySnippetBg
            Rectangle { width: 3; height: parent.height - 12; y: 6; x: 6; radius: 1.5; color: Theme.colors.tertiary }
            Column {
                id: editColumn
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                Row {
                    spacing: 4
                    AppIcon { name: "edit"; size: 12; color: Theme.colors.tertiary; anchors.verticalCenter: parent.verticalCenter }
                    AppText {
                        text: ChatTexts.t("common.edit")
                        textStyle: Theme.typography.labelSmall
                        font.weight: Font.DemiBold
                        color: Theme.colors.tertiary
                    }
                }
                AppText {
                    width: Math.min(implicitWidth, 250)
                    text: root.hasEdit ? root.editingEvent.text : ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textStyle: Theme.typography.bodySmall
                }
            }
            TapHandler { onTapped: root.jumpRequested(root.editingEvent.eventId) }
        }

        // The reply target with its sender and text; the badge drops it.
        Item {
            objectName: "composerReplyPreview"
            visible: root.hasReply
            width: replyCard.width + ComposerMetrics.badgeMargin
            height: parent.height
            Rectangle {
                id: replyCard
                y: (parent.height - height) / 2
                width: Math.min(280, replyColumn.implicitWidth + 24)
                height: ComposerMetrics.tile - ComposerMetrics.badgeMargin
                radius: 8
                color: ChatStyleTokens.composerReplySnippetBg
                Rectangle { width: 3; height: parent.height - 12; y: 6; x: 6; radius: 1.5; color: Theme.colors.primary }
                Column {
                    id: replyColumn
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    AppText {
                        text: root.hasReply ? root.replyEvent.sender : ""
                        textStyle: Theme.typography.labelSmall
                        font.weight: Font.DemiBold
                        color: Theme.colors.primary
                    }
                    Loader {
                        width: Math.min(item ? item.implicitWidth : 0, 250)
                        sourceComponent: root.hasReply && root.replyEvent.contentType === "encrypted"
                            ? encryptedReply : textReply
                    }
                }
                TapHandler { onTapped: root.jumpRequested(root.replyEvent.eventId) }
            }
            ComposerRemoveBadge {
                anchors.right: parent.right
                y: replyCard.y - ComposerMetrics.badgeMargin
                tooltip: ChatTexts.t("common.cancel")
                onTapped: root.controller.clearReply()
            }
        }

        // The card of the first link: title and domain, or the domain alone.
        Item {
            id: linkItem
            objectName: "composerLinkPreview"
            visible: root.hasLink
            width: linkCard.width + ComposerMetrics.badgeMargin
            height: parent.height
            Rectangle {
                id: linkCard
                y: (parent.height - height) / 2
                width: 220
                height: ComposerMetrics.tile
                radius: 8
                clip: true
                color: ChatStyleTokens.composerReplySnippetBg
                Column {
                    x: 10
                    width: parent.width - ComposerMetrics.tile - 16
                    anchors.verticalCenter: parent.verticalCenter
                    AppText {
                        visible: text.length > 0
                        width: parent.width
                        text: root.preview !== null ? root.preview.title : ""
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textStyle: Theme.typography.bodySmall
                        font.weight: Font.DemiBold
                    }
                    AppText {
                        width: parent.width
                        text: root.preview !== null ? root.preview.domain : ""
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textStyle: Theme.typography.labelSmall
                        color: Theme.colors.onSurfaceVariant
                    }
                }
                Rectangle {
                    anchors.right: parent.right
                    width: ComposerMetrics.tile
                    height: parent.height
                    color: Theme.colors.surfaceContainerHighest
                    Image {
                        id: linkImage
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectCrop
                        source: root.hasLink ? root.preview.image : ""
                    }
                    AppIcon {
                        visible: linkImage.status !== Image.Ready
                        anchors.centerIn: parent
                        name: "link"
                        size: 18
                        color: Theme.colors.onSurfaceVariant
                    }
                }
            }
            ComposerRemoveBadge {
                anchors.right: parent.right
                y: linkCard.y - ComposerMetrics.badgeMargin
                tooltip: ChatTexts.t("common.remove")
                onTapped: root.controller.clearLinkPreview()
            }
        }
    }

    Component {
        id: textReply
        TextMessageForReply { text: root.hasReply ? root.replyEvent.text : "" }
    }
    Component {
        id: encryptedReply
        EncryptedMessageForReply {}
    }
}
