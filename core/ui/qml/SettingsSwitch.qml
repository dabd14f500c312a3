import QtQuick
import QtQuick.Controls
import Pellum.Ui

// A compact on/off switch of the settings pages, drawn at 0.8 in a 36 by 22 box. A change
// calls `changeHandler` with the new value; without one the switch is disabled. The shown
// value follows `value` only: the owner sets it once the change is taken.
Item {
    id: root

    property bool value: false
    property var changeHandler: null
    readonly property bool interactive: typeof changeHandler === "function"

    implicitWidth: 36
    implicitHeight: 22
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: value

    Switch {
        id: control
        objectName: "settingsSwitchControl"
        anchors.centerIn: parent
        scale: 0.8
        enabled: root.interactive
        checked: root.value
        // The owner decides: a tap asks for the change and the shown value comes back
        // through `value`.
        onToggled: {
            const wanted = checked
            checked = Qt.binding(function () { return root.value })
            if (root.interactive)
                root.changeHandler(wanted)
        }
    }
}
