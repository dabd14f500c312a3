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
    //! Drawn in place of the glyph when set (the autopilot's mascot), in `foreground`.
    property Component iconItem: null
    // How assistive technology reads the badge's count ("{}" is the count); the bare count
    // when empty.
    property string badgeText

    readonly property string badgeSpoken: badgeCount <= 0 ? ""
        : badgeText.length > 0 ? badgeText.replace("{}", String(badgeCount)) : String(badgeCount)
    // Read as the entry shows itself: its label, then the badge or the dot.
    readonly property string accessibleName: [label, badgeSpoken, showDot ? ShellTexts.t("a11y.new_activity") : ""]
        .filter((part) => part.length > 0).join(", ")

    signal tapped()
    signal toggleGroup()

    readonly property color foreground: Theme.colors.onSecondaryContainer

    implicitHeight: 32
    radius: isChild && compact ? 0 : 8
    color: selected ? Theme.colors.surfaceContainerHigh
                    : hover.hovered ? Theme.withAlpha(Theme.colors.onSurface, 20) : "transparent"
    Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 200 } }

    activeFocusOnTab: true
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleName
    Accessible.description: shortcutHint
    Accessible.focusable: true
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: root.tapped()
    Keys.onReturnPressed: root.tapped()
    Keys.onSpacePressed: root.tapped()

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
                visible: root.iconItem === null
                name: root.selected ? root.selectedIcon : root.icon
                size: 16
                color: root.foreground
            }
            Loader {
                anchors.centerIn: parent
                sourceComponent: root.iconItem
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
            // The entry's name carries the label, the badge and the hint.
            Accessible.ignored: true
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
            Accessible.ignored: true
            text: root.shortcutHint
            font.pixelSize: 11
            color: Theme.withAlpha(root.foreground, 128)
        }
        AppIconButton {
            visible: root.hasGroup && !root.compact
            icon: root.groupOpen ? "expand_less" : "expand_more"
            label: ShellTexts.t(root.groupOpen ? "a11y.collapse_group" : "a11y.expand_group", root.label)
            buttonSize: 20
            pressHandler: function () { root.toggleGroup() }
        }
    }

    FocusRing { offset: -1; cornerRadius: root.radius }
}
