import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// One reader of a message: avatar, name (else the user id) and the time of the read.
Item {
    id: root

    required property string title
    required property string initialsName
    required property string avatarKey
    required property string avatarUrl
    required property var avatarHeaders
    required property string timeText

    implicitHeight: 44

    RowLayout {
        anchors.fill: parent
        spacing: 12
        AppAvatar {
            name: root.initialsName
            size: 30
            imageUrl: root.avatarUrl
            imageHeaders: root.avatarHeaders
            backgroundColor: Formats.nameColor(root.avatarKey)
            foregroundColor: Formats.nameForeground(root.avatarKey)
        }
        AppText {
            objectName: "readerName"
            Layout.fillWidth: true
            text: root.title
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: Theme.typography.bodyMedium
            color: Theme.colors.onSurface
        }
        AppText {
            objectName: "readerTime"
            text: root.timeText
            textStyle: Theme.typography.labelSmall
            color: Theme.colors.onSurfaceVariant
        }
    }
}
