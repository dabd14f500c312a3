import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The "forwarded" label: a double-chevron forward glyph and the italic text, both in the
// given colour (the text at 72 %).
Row {
    id: root
    objectName: "messageForwardedLine"

    property color color: Theme.colors.onSurfaceVariant
    spacing: 4

    AppIcon {
        name: "fast_forward"
        size: 12
        color: root.color
        anchors.verticalCenter: parent.verticalCenter
    }
    AppText {
        text: ChatTexts.t("chat.forwarded")
        font.italic: true
        textStyle: Theme.typography.labelSmall
        color: root.color
        opacity: 0.72
        anchors.verticalCenter: parent.verticalCenter
    }
}
