import QtQuick
import Pellum.Ui

// A contact's name on one line, then the AI mark for a contact AI work added.
Item {
    id: root
    property string name
    property bool aiAdded: false
    property string aiText
    property var textStyle: Theme.typography.bodyMedium
    //! Whether the name and the mark are read as texts of their own; off in a row whose own
    //! name says them.
    property bool readsName: true

    implicitHeight: Math.max(label.implicitHeight, tag.implicitHeight)
    implicitWidth: label.implicitWidth + (aiAdded ? 6 + tag.implicitWidth : 0)

    AppText {
        id: label
        objectName: "contactName"
        Accessible.ignored: !root.readsName
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.width - (root.aiAdded ? 6 + tag.implicitWidth : 0))
        text: root.name
        textStyle: root.textStyle
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    ContactAiTag {
        id: tag
        objectName: "contactAiTag"
        readsText: root.readsName
        visible: root.aiAdded
        anchors.left: label.right
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: root.aiText
    }
}
