import QtQuick
import Pellum.Ui

// A text message inside a reply snippet: its plain text on one line.
AppText {
    objectName: "textMessageForReply"
    textStyle: Theme.typography.bodySmall
    elide: Text.ElideRight
    maximumLineCount: 1
}
