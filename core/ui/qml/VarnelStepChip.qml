import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The chip of one step or ask: the current one stands out, a done one (not current) shows
// a check before its label.
Rectangle {
    id: root

    property string label
    property bool current: false
    property bool done: false
    property var pressHandler: null

    readonly property bool tappable: typeof pressHandler === "function"
    readonly property color labelColor: current ? Theme.colors.onSecondaryContainer : Theme.colors.onSurfaceVariant

    function activate() {
        if (root.tappable)
            root.pressHandler()
    }

    implicitWidth: content.implicitWidth + 2 * Theme.spaceS
    implicitHeight: content.implicitHeight + Theme.spaceXS
    radius: 6
    color: current ? Theme.colors.secondaryContainer : Theme.colors.surfaceContainerHighest
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: label
    Accessible.onPressAction: activate()

    RowLayout {
        id: content
        anchors.centerIn: parent
        spacing: 2
        AppIcon {
            objectName: "varnelStepChipCheck"
            visible: root.done && !root.current
            name: "check"
            size: 12
            color: root.labelColor
        }
        AppText {
            Accessible.ignored: true
            textFormat: Text.PlainText
            text: root.label
            textStyle: Theme.typography.labelSmall
            weight: Font.Bold
            color: root.labelColor
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.tappable
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.activate()
    }
}
