import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The attach menu of the input row: gallery (photos and videos) or a document (any file,
// sent as a file even when it is a picture).
Item {
    id: root

    required property ChatComposerHost host

    implicitWidth: ComposerMetrics.control
    implicitHeight: ComposerMetrics.control

    AppPopupMenu {
        id: menu
        anchors.centerIn: parent
        minWidth: 200
        tooltip: ChatTexts.t("chat.input.attachment")
        backgroundColor: Theme.colors.surfaceContainer
        entries: [
            AppPopupMenuItem {
                text: ChatTexts.t("chat.input.attach_gallery")
                leadingIcon: "photo"
                pressHandler: function () { root.host.pickGallery() }
            },
            AppPopupMenuItem {
                text: ChatTexts.t("chat.input.attach_document")
                leadingIcon: "description"
                pressHandler: function () { root.host.pickDocument() }
            }
        ]
        AppIconButton {
            // The menu is the control: one Tab stop, one node to read.
            activeFocusOnTab: false
            Accessible.ignored: true
            label: ChatTexts.t("chat.input.attachment")
            objectName: "composerAttachButton"
            buttonSize: 32
            size: 16
            icon: "attach_file"
            filled: true
            isCircle: true
            backgroundColor: Theme.colors.surfaceContainerLow
            color: Theme.colors.onSurfaceVariant
            // The menu's own trigger above takes the press; this keeps the enabled look.
            pressHandler: function () {}
        }
    }
}
