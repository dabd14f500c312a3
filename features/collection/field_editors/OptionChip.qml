import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The coloured pill of one option: its colour by name ("emarald" too), else by its
// position in the field's options, modulo twelve.
Rectangle {
    id: root

    property string label
    property string colorName
    property int index: 0
    property real maxWidth: -1
    property bool showTooltip: false
    //! Whether its label is read as a text of its own; off where the control holding the
    //! chip is named by the option already.
    property bool readsLabel: true

    readonly property var role: {
        const byName = colorName.length > 0 ? Theme.colors.roleByName(colorName) : undefined
        return byName !== undefined && byName !== null ? byName : Theme.colors.roleAt(index)
    }

    implicitWidth: maxWidth > 0 ? Math.min(maxWidth, text.implicitWidth + 20) : text.implicitWidth + 20
    implicitHeight: text.implicitHeight + 6
    radius: height / 2
    color: role.color

    AppText {
        id: text
        Accessible.ignored: !root.readsLabel
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        text: root.label
        textStyle: Theme.typography.bodySmall
        color: root.role.onColor
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    HoverHandler { id: hover; enabled: root.showTooltip }
    ToolTip.visible: root.showTooltip && hover.hovered
    ToolTip.text: root.label
}
