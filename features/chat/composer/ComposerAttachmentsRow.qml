import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The strip of attachment tiles, one per slot in slot order; no space without slots.
AppListView {
    id: root

    required property ChatComposerController controller

    objectName: "composerAttachmentsRow"
    orientation: ListView.Horizontal
    spacing: ComposerMetrics.margin
    clip: true
    visible: count > 0
    implicitHeight: count > 0 ? ComposerMetrics.stripHeight + 6 : 0
    bottomMargin: 6
    model: controller ? controller.attachments : []
    delegate: ComposerAttachmentTile {
        required property var modelData
        slot: modelData
        controller: root.controller
    }
}
