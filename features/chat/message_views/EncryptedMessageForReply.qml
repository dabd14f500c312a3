import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// An encrypted message inside a reply snippet: the lock and the encrypted text.
RowLayout {
    id: root
    property color color: Theme.colors.onSurface
    spacing: 4
    AppIcon { name: "lock_outline"; size: 14; color: root.color }
    AppText {
        objectName: "encryptedMessageForReply"
        text: ChatTexts.t("chat.preview.encrypted")
        textStyle: Theme.typography.bodySmall
        color: root.color
        elide: Text.ElideRight
        maximumLineCount: 1
        Layout.fillWidth: true
    }
}
