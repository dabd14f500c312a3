import QtQuick
import Pellum.Ui

// A compact labelled chip. `type`: "choice" and "filter" carry a selected state and report
// taps through `selectHandler(newValue)`; "action" is a small button (`pressHandler`).
// "input", "generic", "subtle" and "outlined" take both handlers.
Item {
    id: root

    property string label
    property Component avatar: null
    property string type: "action"
    property var backgroundColor: undefined
    property var selectedColor: undefined
    property var labelStyle: Theme.typography.labelMedium
    property var selectedLabelColor: undefined
    property bool selected: false
    property var pressHandler: null
    property var selectHandler: null
    property real horizontalPadding: 12
    property real verticalPadding: 6
    property bool showCheckmark: true
    property bool showBorder: true
    property var borderColor: undefined
    property real borderWidth: 1
    property real borderRadius: 8

    readonly property bool selectable: type === "choice" || type === "filter"
    readonly property bool hasHandler: selectable ? typeof selectHandler === "function"
        : type === "action" ? typeof pressHandler === "function"
        : typeof selectHandler === "function" || typeof pressHandler === "function"
    readonly property bool interactive: enabled && hasHandler
    readonly property bool showsSelection: selectable && selected

    readonly property color resolvedBackground: {
        if (backgroundColor !== undefined)
            return backgroundColor
        if (type === "subtle" || type === "outlined")
            return "transparent"
        return Theme.colors.surface
    }
    readonly property color resolvedSelected: selectedColor !== undefined ? selectedColor : Theme.withAlpha(Theme.colors.primary, 38)
    readonly property color resolvedBorder: {
        if (borderColor !== undefined)
            return borderColor
        return type === "subtle" ? Theme.withAlpha(Theme.colors.outline, 128) : Theme.colors.outline
    }
    // Light or clear selection fills take the primary colour for their label; dark ones white.
    // A translucent fill is judged as it shows over the surface, so a pale tint of a dark
    // colour does not get a white label.
    readonly property color defaultSelectedLabel: resolvedSelected.a === 0
        || Formats.luminance(Qt.tint(Theme.colors.surface, resolvedSelected)) > 0.5 ? Theme.colors.primary : "white"
    readonly property color labelColor: {
        if (!enabled)
            return Theme.withAlpha(Theme.colors.onSurface, 97)
        if (showsSelection)
            return selectedLabelColor !== undefined ? selectedLabelColor : defaultSelectedLabel
        return Theme.colors.onSurface
    }

    function activate() {
        if (!interactive)
            return
        if (typeof selectHandler === "function" && type !== "action")
            selectHandler(!selected)
        if (typeof pressHandler === "function" && !selectable)
            pressHandler()
    }

    activeFocusOnTab: interactive
    Accessible.role: type === "filter" ? Accessible.CheckBox : selectable ? Accessible.RadioButton : Accessible.Button
    Accessible.name: label
    Accessible.checkable: selectable
    Accessible.checked: selectable && selected
    Accessible.focusable: interactive
    Accessible.onPressAction: activate()
    Accessible.onToggleAction: if (selectable) activate()
    Keys.onReturnPressed: activate()
    Keys.onSpacePressed: activate()

    implicitWidth: row.implicitWidth + 2 * horizontalPadding
    implicitHeight: Math.max(32, row.implicitHeight + 2 * verticalPadding)

    Rectangle {
        anchors.fill: parent
        radius: root.borderRadius
        antialiasing: true
        color: !root.enabled ? Theme.withAlpha(Theme.colors.onSurface, 31)
            : root.showsSelection ? root.resolvedSelected : root.resolvedBackground
        border.width: root.showBorder ? root.borderWidth : 0
        border.color: root.resolvedBorder
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.showsSelection && root.showCheckmark && root.type === "filter"
            name: "check"
            size: 18
            color: root.labelColor
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.avatar !== null
            width: avatarLoader.width
            height: avatarLoader.height
            radius: width / 2
            color: "transparent"
            border.width: root.selectable && root.showBorder ? root.borderWidth : 0
            border.color: root.resolvedBorder
            Loader { id: avatarLoader; sourceComponent: root.avatar }
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
            text: root.label
            textStyle: root.labelStyle
            color: root.labelColor
        }
    }

    MouseArea {
        id: mouse
        objectName: "chipMouse"
        anchors.fill: parent
        enabled: root.interactive
        cursorShape: root.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.activate()
    }

    FocusRing { cornerRadius: root.borderRadius }
}
