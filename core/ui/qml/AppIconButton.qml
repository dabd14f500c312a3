import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The icon-only button: a squircle (smooth-cornered square) unless `isCircle` is set and no
// `borderRadius` is given.
Item {
    id: root

    property string icon
    property var pressHandler: null
    property bool disabled: false
    property bool isLoading: false
    property string tooltip
    // What assistive technology reads when the button has no tooltip.
    property string label
    property bool filled: false
    property real buttonSize: Theme.metrics.iconButtonSize
    property real size: buttonSize * Theme.metrics.iconButtonGlyphFactor
    property var color: undefined
    property var backgroundColor: undefined
    property var borderColor: undefined
    property real borderWidth: 1
    property real borderRadius: -1
    property bool isCircle: false

    readonly property bool pressable: !disabled && !isLoading && typeof pressHandler === "function"
    readonly property bool circular: isCircle && borderRadius < 0
    readonly property real cornerRadius: borderRadius >= 0 ? borderRadius : buttonSize * Theme.metrics.iconButtonRadiusFactor
    readonly property color glyphColor: {
        if (color !== undefined)
            return pressable ? color : Theme.withAlpha(color, 97)
        if (!pressable)
            return Theme.withAlpha(Theme.colors.onSurface, 97)
        return filled ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
    }
    readonly property color fillColor: {
        if (backgroundColor !== undefined)
            return backgroundColor
        if (!filled)
            return "transparent"
        return pressable ? Theme.colors.primary : Theme.withAlpha(Theme.colors.onSurface, 31)
    }

    signal clicked()

    function press() {
        if (!pressable)
            return false
        pressHandler()
        root.clicked()
        return true
    }

    implicitWidth: buttonSize
    implicitHeight: buttonSize
    activeFocusOnTab: pressable
    Accessible.role: Accessible.Button
    Accessible.name: label.length > 0 ? label : tooltip
    Accessible.description: label.length > 0 ? tooltip : ""
    Accessible.focusable: pressable
    Accessible.pressed: mouse.pressed
    Accessible.onPressAction: press()
    Component.onCompleted: AccessibleNames.require(root, Accessible.name, "AppIconButton")
    Keys.onReturnPressed: press()
    Keys.onSpacePressed: press()

    Rectangle {
        anchors.fill: parent
        visible: root.circular
        radius: Math.min(width, height) / 2
        color: root.fillColor
        border.width: root.borderColor !== undefined ? root.borderWidth : 0
        border.color: root.borderColor !== undefined ? root.borderColor : "transparent"

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: root.pressable && mouse.containsMouse
            color: Theme.withAlpha(root.glyphColor, mouse.pressed ? Theme.metrics.pressedOverlayAlpha
                                                                  : Theme.metrics.hoverOverlayAlpha)
        }
    }

    SmoothRect {
        anchors.fill: parent
        visible: !root.circular
        radius: root.cornerRadius
        smoothing: Theme.metrics.cornerSmoothing
        color: root.pressable && mouse.containsMouse
               ? Qt.tint(root.fillColor, Theme.withAlpha(root.glyphColor, mouse.pressed ? Theme.metrics.pressedOverlayAlpha
                                                                                     : Theme.metrics.hoverOverlayAlpha))
               : root.fillColor
        borderColor: root.borderColor !== undefined ? root.borderColor : "transparent"
        borderWidth: root.borderColor !== undefined ? root.borderWidth : 0
    }

    AppIcon {
        anchors.centerIn: parent
        Accessible.ignored: true
        visible: !root.isLoading
        name: root.icon
        size: root.size
        color: root.glyphColor
    }

    Spinner {
        anchors.centerIn: parent
        visible: root.isLoading
        width: root.size
        height: root.size
        strokeWidth: root.size > Theme.metrics.spinnerSize ? Theme.metrics.spinnerStroke : Theme.metrics.smallSpinnerStroke
        color: root.color !== undefined ? root.color : Theme.colors.primary
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.disabled || root.isLoading ? Qt.ForbiddenCursor : Qt.PointingHandCursor
        onClicked: root.press()
    }

    ToolTip {
        parent: root
        visible: root.tooltip.length > 0 && mouse.containsMouse
        text: root.tooltip
    }

    FocusRing { cornerRadius: root.circular ? Math.min(root.width, root.height) / 2 : root.cornerRadius }
}
