import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// A waiting block: a spinner, and a message and hint when given.
ColumnLayout {
    property string message
    property string hint
    spacing: 16

    Spinner {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 44
        implicitHeight: 44
    }
    AppText {
        Layout.fillWidth: true
        visible: parent.message !== ""
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: parent.message
        color: Theme.colors.onSurfaceVariant
    }
    AppText {
        Layout.fillWidth: true
        visible: parent.hint !== ""
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: parent.hint
        opacity: 0.7
        color: Theme.colors.onSurfaceVariant
        textStyle: Theme.typography.bodySmall
    }
}
