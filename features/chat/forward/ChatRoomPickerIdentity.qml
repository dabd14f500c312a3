import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// A chat of the room pickers: its 36-pixel avatar in the name's colour (the id's when the
// name is empty) with dark or white initials, then its name on one line, or "new chat".
// Its height is known at once, so a list of them measures right before it is laid out.
Item {
    id: root

    //! The display name, empty when blank.
    required property string name
    required property string colourSeed
    readonly property string shownName: name !== "" ? name : ChatTexts.t("chat.new_chat")

    implicitWidth: 36 + 12 + label.implicitWidth
    implicitHeight: 36

    Rectangle {
        id: avatar
        readonly property color tone: Formats.nameColor(root.colourSeed)
        width: 36
        height: 36
        radius: 18
        color: tone
        AppText {
            anchors.centerIn: parent
            text: Formats.initials(root.shownName)
            color: Formats.luminance(parent.tone) > 0.5 ? "#1E1E1E" : "white"
            textStyle: Theme.typography.labelMedium
        }
    }
    AppText {
        id: label
        anchors { left: avatar.right; leftMargin: 12; right: parent.right; verticalCenter: parent.verticalCenter }
        elide: Text.ElideRight
        maximumLineCount: 1
        text: root.shownName
        textStyle: Theme.typography.bodyMedium
    }
}
