import QtQuick
import QtQuick.Controls

// The compact switch of settings rows: a standard switch at 0.8 scale in a 36 by 22 box.
// Without `onChanged` it is disabled.
Item {
    id: root

    property bool value: false
    property var onChanged: null

    implicitWidth: 36
    implicitHeight: 22
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: value

    Switch {
        id: control
        anchors.centerIn: parent
        scale: 0.8
        checked: root.value
        enabled: typeof root.onChanged === "function"
        onToggled: {
            const next = checked
            checked = Qt.binding(() => root.value)
            root.onChanged(next)
        }
    }
}
