import QtQml

// A menu entry with a label, optional leading and trailing icon names and a press handler.
// With `closeOnActivate` cleared the menu stays open when it is pressed.
QtObject {
    readonly property string kind: "item"
    property string text
    property string leadingIcon
    property string trailingIcon
    property var pressHandler: null
    property bool closeOnActivate: true
    property bool enabled: true
    property var textColor: undefined
    //! The inset before the entry's icon, and the size of its icons.
    property real startInset: 12
    property real iconSize: 20
}
