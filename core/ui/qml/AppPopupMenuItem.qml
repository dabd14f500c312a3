import QtQml

// A menu entry with a label, optional leading and trailing icon names and a press handler.
// Instead of a leading icon it may lead with an avatar (a name's initials, or an image), and
// it may end in a short muted label.
// With `closeOnActivate` cleared the menu stays open when it is pressed.
QtObject {
    readonly property string kind: "item"
    property string text
    property string leadingIcon
    //! The name whose initials the leading avatar shows; no avatar when empty or with an icon.
    property string avatarName
    property string avatarImage
    //! A short label at the end, in the small muted style.
    property string trailingText
    property string trailingIcon
    property var pressHandler: null
    property bool closeOnActivate: true
    property bool enabled: true
    property var textColor: undefined
    //! The inset before the entry's icon, and the size of its icons.
    property real startInset: 12
    property real iconSize: 20
}
