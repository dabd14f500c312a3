import QtQml

// A free-form entry: `component` is placed in the menu's list as it is.
QtObject {
    readonly property string kind: "custom"
    property Component component: null
}
