import QtQuick
import Pellum.Ui

// An error text of a set-up page.
AppText {
    property string message
    objectName: "chatConfigError"
    width: parent ? parent.width : implicitWidth
    wrapMode: Text.WordWrap
    text: message
    color: Theme.colors.error
}
