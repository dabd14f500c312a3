import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// A picture or sticker that could not be had: a broken-image icon above its text on a muted
// surface. It counts the failure once per event and day.
Rectangle {
    id: root

    required property string eventId
    property string text: ChatTexts.t("chat.media.image_failed")
    property real iconSize: 40

    objectName: "mediaErrorTile"
    color: Theme.colors.surfaceContainerHighest
    Component.onCompleted: MessageViewUsage.mediaLoadFailed(root.eventId)

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 16
        spacing: 6
        AppIcon {
            name: "broken_image"
            size: root.iconSize
            color: Theme.colors.onSurfaceVariant
            Layout.alignment: Qt.AlignHCenter
        }
        AppText {
            text: root.text
            textStyle: Theme.typography.labelSmall
            color: Theme.colors.onSurfaceVariant
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
