import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// A light option row: a round check mark and a one-line label, bold when selected.
Item {
    id: root

    property string label
    property bool selected: false
    property var pressHandler: null

    readonly property bool tappable: typeof pressHandler === "function"
    readonly property int animationMs: 150

    function activate() {
        if (root.tappable)
            root.pressHandler()
    }

    implicitWidth: content.implicitWidth
    implicitHeight: Math.max(content.implicitHeight, 36)
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: activate()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: hover.hovered && root.tappable ? Theme.colors.surfaceContainerHighest : "transparent"
    }
    HoverHandler { id: hover; cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor }
    TapHandler { enabled: root.tappable; onTapped: root.activate() }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: Theme.spaceS
        Rectangle {
            objectName: "varnelOptionMark"
            implicitWidth: 18
            implicitHeight: 18
            radius: 9
            color: root.selected ? Theme.colors.primary : "transparent"
            border.width: root.selected ? 0 : 1
            border.color: Theme.colors.outlineVariant
            Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: root.animationMs } }
            AppIcon {
                anchors.centerIn: parent
                name: "check"
                size: 12
                color: Theme.colors.onPrimary
                opacity: root.selected ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: root.animationMs } }
            }
        }
        AppText {
            objectName: "varnelOptionLabel"
            Layout.fillWidth: true
            Accessible.ignored: true
            textFormat: Text.PlainText
            text: root.label
            elide: Text.ElideRight
            maximumLineCount: 1
            weight: root.selected ? Font.Bold : Font.Normal
        }
    }
}
