import QtQuick
import Pellum.Ui

// The mark of a contact that AI work added: the sparkle and "Added by AI".
Row {
    id: root
    property string text
    //! Whether its text is read as a text of its own.
    property bool readsText: true
    spacing: 4
    AppIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: "auto_awesome"
        size: 12
        color: Theme.colors.onSurfaceVariant
    }
    AppText {
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: !root.readsText
        text: root.text
        textStyle: Theme.typography.labelSmall
        color: Theme.colors.onSurfaceVariant
        maximumLineCount: 1
    }
}
