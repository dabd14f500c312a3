import QtQuick
import Pellum.Ui

// A pill that is on or off: the check mark while on, else its own icon; a tap asks for the
// opposite value.
VarnelChoicePill {
    id: root
    property bool on: false
    property string ownIcon
    signal toggled(bool on)

    selected: root.on
    icon: root.on ? "check" : root.ownIcon
    pressHandler: function () { root.toggled(!root.on) }
}
