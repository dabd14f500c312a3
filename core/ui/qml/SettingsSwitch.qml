import QtQuick
import QtQuick.Controls
import Pellum.Ui

// A compact on/off switch of the settings pages, drawn at 0.8 in a 36 by 22 box. A change
// calls `changeHandler` with the new value; without one the switch is disabled. The shown
// value follows `value` only: the owner sets it once the change is taken. To assistive
// technology it is a check box named by `label` (the setting the row beside it names) whose
// toggle asks for the change as a tap does.
Item {
    id: root

    property bool value: false
    property var changeHandler: null
    property string label
    readonly property bool interactive: typeof changeHandler === "function"

    implicitWidth: 36
    implicitHeight: 22
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: value
    Accessible.onToggleAction: if (interactive) changeHandler(!value)
    Accessible.onPressAction: if (interactive) changeHandler(!value)

    Switch {
        id: control
        objectName: "settingsSwitchControl"
        anchors.centerIn: parent
        scale: 0.8
        padding: 0
        spacing: 0
        implicitWidth: 44
        implicitHeight: 26
        enabled: root.interactive
        checked: root.value
        // Drawn whole in the theme's colours: a rounded track (filled while on, outlined
        // while off) and a round thumb at its end, all of it faded while disabled.
        indicator: Rectangle {
            objectName: "settingsSwitchTrack"
            implicitWidth: 44
            implicitHeight: 26
            x: control.leftPadding
            y: (control.height - height) / 2
            radius: height / 2
            color: control.checked ? Theme.colors.primary : Theme.colors.surfaceContainerHighest
            border.width: control.checked ? 0 : 2
            border.color: Theme.colors.outline
            opacity: control.enabled ? 1 : 0.38
            Rectangle {
                objectName: "settingsSwitchThumb"
                readonly property real size: control.checked || control.pressed ? 18 : 14
                width: size
                height: size
                radius: size / 2
                anchors.verticalCenter: parent.verticalCenter
                x: control.checked ? parent.width - width - 4 : 6
                color: control.checked ? Theme.colors.onPrimary : Theme.colors.outline
                Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
            }
        }
        contentItem: Item {}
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
