import QtQuick
import Pellum.Ui

// A contact's avatar (letters on the name's colour) and name, side by side or centred
// above each other, with the AI mark under the name of a contact AI work added.
Item {
    id: root
    property string name
    property bool aiAdded: false
    property string aiText
    property real avatarSize: 40
    property bool centered: false

    implicitWidth: centered ? Math.max(avatar.width, column.implicitWidth) : avatar.width + 12 + column.implicitWidth
    implicitHeight: centered ? avatar.height + 8 + column.implicitHeight
                             : Math.max(avatar.height, column.implicitHeight)

    AppAvatar {
        id: avatar
        x: root.centered ? (root.width - width) / 2 : 0
        y: root.centered ? 0 : (root.height - height) / 2
        size: root.avatarSize
        name: root.name
        backgroundColor: Formats.nameColor(root.name)
        foregroundColor: Formats.luminance(Formats.nameColor(root.name)) > 0.5 ? "#1E1E1E" : "#FFFFFF"
    }
    Column {
        id: column
        x: root.centered ? 0 : avatar.width + 12
        y: root.centered ? avatar.height + 8 : (root.height - implicitHeight) / 2
        width: root.centered ? root.width : Math.max(0, root.width - avatar.width - 12)
        spacing: 2
        AppText {
            objectName: "contactIdentityName"
            width: parent.width
            text: root.name
            textStyle: root.centered ? Theme.typography.titleMedium : Theme.typography.bodyMediumEmphasized
            horizontalAlignment: root.centered ? Text.AlignHCenter : Text.AlignLeft
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        ContactAiTag {
            visible: root.aiAdded
            anchors.horizontalCenter: root.centered ? parent.horizontalCenter : undefined
            text: root.aiText
        }
    }
}
