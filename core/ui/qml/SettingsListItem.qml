import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// One row of a settings list, from start to end: the drag handle, the leading view, the
// title (all width the others leave), the trailing view and a chevron. With menu entries
// the row opens that menu under its end instead of running `onTap`.
Item {
    id: root

    //! Desktop systems take 12 on every side and a 14 chevron, the rest 16 and 16.
    readonly property bool isDesktop: ["linux", "windows", "osx"].indexOf(Qt.platform.os) >= 0
    readonly property real itemPadding: isDesktop ? 12 : 16
    readonly property real iconSize: isDesktop ? 14 : 16

    property Component title: null
    property string titleText: ""
    property Component leading: null
    property string leadingIcon: ""
    property Component trailing: null
    property string trailingText: ""
    property Component dragHandle: null
    property bool showChevron: false
    property var onTap: null
    property alias menuEntries: menu.entries
    property real insets: itemPadding
    property real spacing: 8
    property bool muted: false

    readonly property bool hasMenu: menuEntries.length > 0
    readonly property bool tappable: !hasMenu && typeof onTap === "function"

    implicitHeight: row.implicitHeight + 2 * insets
    implicitWidth: row.implicitWidth + 2 * insets
    Accessible.role: hasMenu ? Accessible.ButtonMenu : (tappable ? Accessible.Button : Accessible.StaticText)
    Accessible.name: titleText
    Accessible.onPressAction: activate()
    // A row that does something on a tap is a Tab stop that Enter or Space runs; a row with
    // a menu is reached through its menu.
    activeFocusOnTab: tappable
    Accessible.focusable: tappable
    Keys.onReturnPressed: if (tappable) activate()
    Keys.onEnterPressed: if (tappable) activate()
    Keys.onSpacePressed: if (tappable) activate()

    function activate() {
        if (root.hasMenu)
            menu.toggle()
        else if (root.tappable)
            root.onTap()
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: (root.tappable || root.hasMenu) && hover.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
    }
    HoverHandler { id: hover; enabled: root.tappable || root.hasMenu; cursorShape: Qt.PointingHandCursor }
    FocusRing { shown: root.tappable && root.activeFocus }
    TapHandler { enabled: root.tappable; onTapped: root.onTap() }

    AppPopupMenu {
        id: menu
        anchors.fill: parent
        enabled: root.hasMenu
        // Without entries it is no menu, and not read as one.
        Accessible.ignored: !root.hasMenu
        tooltip: root.titleText
        borderRadius: 8
        Item { width: menu.width; height: menu.height }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: root.insets
        spacing: root.spacing
        Loader { active: root.dragHandle !== null; visible: active; sourceComponent: root.dragHandle }
        Loader {
            active: root.leading !== null || root.leadingIcon.length > 0
            visible: active
            sourceComponent: root.leading !== null ? root.leading : leadingGlyph
        }
        Loader {
            Layout.fillWidth: true
            sourceComponent: root.title !== null ? root.title : titleLabel
        }
        Loader {
            active: root.trailing !== null || root.trailingText.length > 0
            visible: active
            sourceComponent: root.trailing !== null ? root.trailing : trailingLabel
        }
        AppIcon {
            visible: root.showChevron
            name: "chevron_right"
            size: root.iconSize
            color: Theme.colors.onSurfaceVariant
        }
    }
    Component {
        id: leadingGlyph
        AppIcon { name: root.leadingIcon; size: 14; color: root.muted ? Theme.colors.outline : Theme.colors.onSurfaceVariant }
    }
    Component {
        id: titleLabel
        AppText {
            text: root.titleText
            elide: Text.ElideRight
            color: root.muted ? Theme.colors.outline : Theme.colors.onSurface
        }
    }
    Component {
        id: trailingLabel
        AppText { objectName: "settingsTrailing"; text: root.trailingText; color: Theme.colors.onSurfaceVariant }
    }
}
