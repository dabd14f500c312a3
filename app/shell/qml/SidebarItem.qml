import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.App.Shell

// One entry of the sidebar: glyph, and in expanded mode the label, badge, dot and hint.
Rectangle {
    id: root

    property string icon
    property string selectedIcon: icon
    property string label
    property bool selected: false
    property bool compact: false
    property bool isChild: false
    property int badgeCount: 0
    property bool showDot: false
    property string shortcutHint
    property bool hasGroup: false
    property bool groupOpen: true
    property bool usesMascotIcon: false

    signal tapped()
    signal toggleGroup()

    readonly property color foreground: Theme.colors.onSecondaryContainer

    implicitHeight: 32
    radius: isChild && compact ? 0 : 8
    color: selected ? Theme.colors.surfaceContainerHigh
                    : hover.hovered ? Theme.withAlpha(Theme.colors.onSurface, 20) : "transparent"
    Behavior on color { ColorAnimation { duration: 200 } }

    HoverHandler { id: hover }
    TapHandler { onTapped: root.tapped() }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: root.compact ? 6 : (root.isChild ? 20 : 8)
        anchors.rightMargin: root.compact ? 6 : (root.isChild ? 12 : 8)
        spacing: 12

        Item {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Layout.alignment: root.compact ? Qt.AlignHCenter : Qt.AlignLeft
            AppIcon {
                anchors.centerIn: parent
                name: root.selected ? root.selectedIcon : root.icon
                size: 16
                color: root.foreground
            }
            // In compact mode the glyph carries the badges.
            CountPill {
                anchors.right: parent.right
                anchors.top: parent.top
                visible: root.compact && (root.badgeCount > 0 || root.showDot)
                count: root.showDot ? 1 : root.badgeCount
                asDot: true
            }
        }
        AppText {
            visible: !root.compact
            Layout.fillWidth: true
            text: root.label
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.foreground
            textStyle: Theme.typography.bodyMedium
            font.weight: root.selected ? Font.Medium : Font.Normal
        }
        CountPill {
            visible: !root.compact && root.badgeCount > 0
            count: root.badgeCount
        }
        Rectangle {
            visible: !root.compact && root.showDot
            width: 8
            height: 8
            radius: 4
            color: Theme.colors.primary
        }
        Text {
            visible: !root.compact && root.shortcutHint.length > 0
            text: root.shortcutHint
            font.pixelSize: 11
            color: Theme.withAlpha(root.foreground, 128)
        }
        AppIconButton {
            visible: root.hasGroup && !root.compact
            icon: root.groupOpen ? "expand_less" : "expand_more"
            buttonSize: 20
            pressHandler: function () { root.toggleGroup() }
        }
    }
}
