import QtQuick
import Pellum.Ui

// The sender of a group message above its content.
AppText {
    required property string senderName
    objectName: "messageSenderLabel"
    text: senderName.length > 0 ? senderName.charAt(0).toUpperCase() + senderName.slice(1) : ""
    textStyle: Theme.typography.labelSmall
    color: Theme.colors.tertiary
    elide: Text.ElideRight
    maximumLineCount: 1
}
