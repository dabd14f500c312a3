import QtQml

// An entry that opens a nested menu of `entries` (which may nest further).
QtObject {
    readonly property string kind: "submenu"
    property string text
    property string leadingIcon
    default property list<QtObject> entries
}
