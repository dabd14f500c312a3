import QtQuick
import Pellum.Ui

// A checkbox that shows `value` (true, false, or null for mixed) and asks for the next one
// through `changeRequested`: false, then true, then mixed (only with `tristate`), then false.
Item {
    id: root

    property var value: false
    property bool tristate: false
    property color sideColor: "black"
    property real sideWidth: 1

    signal changeRequested(var next)

    readonly property bool isMixed: value === null || value === undefined
    readonly property real cornerRadius: value === true ? 6 : 4

    function nextValue() {
        if (value === false)
            return true
        if (value === true)
            return tristate ? null : false
        return false
    }

    // What assistive technology reads: the label shown next to the box.
    property string label

    implicitWidth: 24
    implicitHeight: 24
    activeFocusOnTab: enabled
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: value === true
    Accessible.checkStateMixed: isMixed
    Accessible.focusable: enabled
    Accessible.onToggleAction: if (enabled) changeRequested(nextValue())
    Accessible.onPressAction: if (enabled) changeRequested(nextValue())
    Keys.onSpacePressed: if (enabled) changeRequested(nextValue())

    Rectangle {
        anchors.centerIn: parent
        width: 18 * 0.9 * root.width / 24
        height: 18 * 0.9 * root.height / 24
        radius: root.cornerRadius * 0.9
        antialiasing: true
        color: root.value === false ? "transparent" : root.enabled ? Theme.colors.primary : Theme.withAlpha(Theme.colors.onSurface, 97)
        border.width: root.value === false ? root.sideWidth : 0
        border.color: root.enabled ? root.sideColor : Theme.withAlpha(Theme.colors.onSurface, 97)

        AppIcon {
            anchors.centerIn: parent
            visible: root.value !== false
            name: root.value === true ? "check" : "remove"
            size: parent.width * 0.9
            color: Theme.colors.onPrimary
        }
    }

    MouseArea {
        objectName: "checkboxMouse"
        anchors.fill: parent
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.changeRequested(root.nextValue())
    }

    FocusRing { cornerRadius: root.cornerRadius }
}
