import QtQml

// A horizontal rule between menu entries, with 8 above and below by default.
QtObject {
    readonly property string kind: "divider"
    property var color: undefined
    property real thickness: 1
    property real indent: 0
    property real endIndent: 0
    property real verticalPadding: 8
}
