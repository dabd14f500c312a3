import QtQuick
import Pellum.Ui

// The ring that shows which control the keyboard is on: drawn around its parent while
// `shown` (by default, while the parent has the active focus). `offset` is how far outside
// the parent's edges it sits (a gap of a pixel between, so it shows beside a filled
// control of its own colour); inside a clipped list a negative one keeps it in view.
Rectangle {
    id: ring

    property bool shown: parent ? parent.activeFocus : false
    property real offset: 3
    property real cornerRadius: 8

    objectName: "focusRing"
    visible: shown
    anchors.fill: parent
    anchors.margins: -offset
    radius: cornerRadius + offset
    color: "transparent"
    border.width: 2
    border.color: Theme.colors.primary
    z: 100
    Accessible.ignored: true
}
