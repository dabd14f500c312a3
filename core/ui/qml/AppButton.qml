import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The one labelled button. `pressHandler` is a plain callback; `asyncPressHandler` returns a
// promise (or any thenable) and keeps the button busy until it settles; it wins when both
// are set. Presses closer than the guard interval to the last accepted one are ignored.
Item {
    id: root

    enum Type { Primary, Secondary, Outlined, Text, Disabled }
    enum ButtonColor { ColorPrimary, ColorError }
    enum Spacing { CompactXS, Compact, Normal, Spacious }
    enum Roundness { Rounded, Square }

    property string text
    property var pressHandler: null
    property var asyncPressHandler: null
    property string icon
    property Component leading: null
    property Component trailingIcon: null
    property bool iconAfter: false
    property int type: AppButton.Primary
    property int buttonColor: AppButton.ColorPrimary
    property int spacing: AppButton.Normal
    property int roundness: AppButton.Rounded
    property var backgroundColor: undefined
    property var buttonTextColor: undefined
    property var buttonBorderColor: undefined
    property real horizontalPadding: Theme.metrics.buttonPadding(type === AppButton.Text, spacing).width
    property real verticalPadding: Theme.metrics.buttonPadding(type === AppButton.Text, spacing).height
    property real elevation: -1
    property bool isLoading: false
    property Component loadingIndicator: null
    property bool isFullWidth: false
    property string tooltip
    // Time source of the double-press guard; tests replace it.
    property var clock: function () { return Date.now() }

    readonly property bool isHovered: mouse.containsMouse
    readonly property bool isPressed: d.pressed
    readonly property bool isBusy: d.busy
    readonly property bool hasHandler: typeof pressHandler === "function" || typeof asyncPressHandler === "function"
    readonly property bool effectivelyDisabled: !hasHandler || isLoading || isBusy
    readonly property bool effectivelyLoading: isLoading || isBusy
    readonly property bool raised: type === AppButton.Primary || type === AppButton.Secondary
                                   || type === AppButton.Disabled
    readonly property color labelColor: buttonTextColor !== undefined ? buttonTextColor : d.defaultLabel
    readonly property color surfaceColor: backgroundColor !== undefined && raised ? backgroundColor : d.defaultBackground
    readonly property real currentElevation: d.elevation()

    signal failed(var error)

    function press() {
        if (effectivelyLoading || !hasHandler)
            return false
        const now = clock()
        if (d.lastPressAt >= 0 && now - d.lastPressAt < Theme.metrics.pressGuardMs)
            return false
        d.lastPressAt = now
        if (typeof asyncPressHandler !== "function") {
            pressHandler()
            return true
        }
        d.busy = true
        let result
        try {
            result = asyncPressHandler()
        } catch (error) {
            d.finish(error)
            return true
        }
        if (result && typeof result.then === "function")
            result.then(function () { d.finish(undefined) }, function (error) { d.finish(error === undefined ? "" : error) })
        else
            d.finish(undefined)
        return true
    }

    implicitWidth: Math.max(Theme.metrics.controlMinWidth, content.implicitWidth + 2 * horizontalPadding)
    implicitHeight: Math.max(content.implicitHeight, Theme.metrics.spinnerSize) + 2 * verticalPadding
    width: isFullWidth && type !== AppButton.Text && parent ? parent.width : implicitWidth
    activeFocusOnTab: !effectivelyDisabled
    Accessible.role: Accessible.Button
    Accessible.name: text.length > 0 ? text : tooltip
    Accessible.description: text.length > 0 ? tooltip : ""
    Accessible.focusable: !effectivelyDisabled
    Accessible.pressed: d.pressed
    Accessible.onPressAction: press()
    Component.onCompleted: AccessibleNames.require(root, Accessible.name, "AppButton")
    Keys.onReturnPressed: press()
    Keys.onSpacePressed: press()

    QtObject {
        id: d

        property bool pressed: false
        property bool busy: false
        property real lastPressAt: -1
        readonly property bool isError: root.buttonColor === AppButton.ColorError
        readonly property color accent: isError ? Theme.colors.error : Theme.colors.primary
        readonly property color defaultBackground: root.type === AppButton.Primary ? accent
            : (root.type === AppButton.Secondary || root.type === AppButton.Disabled) ? Theme.colors.surface
            : "transparent"
        readonly property color defaultLabel: root.type === AppButton.Primary ? Theme.colors.onPrimary : accent

        // Ease-in-out of the press-in scale.
        function pressEase(t) { return t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2 }

        function animateTo(target) {
            scaleAnim.stop()
            scaleAnim.from = scaleProgress.value
            scaleAnim.to = target
            scaleAnim.duration = Theme.metrics.pressScaleMs * Math.abs(target - scaleProgress.value)
            scaleAnim.start()
        }

        function finish(error) {
            if (root)
                busy = false
            if (error !== undefined) {
                root.failed(error)
                UiErrors.reportUnhandled("AppButton", error)
            }
        }

        // Rules that depend on a handler look at either handler, so an async-only button
        // keeps its resting look and press effect.
        function elevation() {
            const given = root.elevation >= 0
            const resting = given ? root.elevation : (root.raised ? 1 : 0)
            if (root.effectivelyDisabled)
                return root.raised && (!root.hasHandler || root.isLoading) ? 0 : resting
            if (root.isHovered)
                return (given ? root.elevation : 2) + 2
            return resting
        }
    }

    Item {
        id: body

        anchors.fill: parent
        transformOrigin: Item.Center
        scale: 1 - (1 - Theme.metrics.pressedScale) * d.pressEase(scaleProgress.value)

        QtObject {
            id: scaleProgress
            property real value: 0
        }

        Rectangle {
            id: background

            anchors.fill: parent
            radius: root.roundness === AppButton.Rounded ? Theme.radiusXXL : Theme.radiusS
            color: root.type === AppButton.Disabled && !root.hasHandler
                   ? Theme.withAlpha(Theme.colors.onSurface, 31)
                   : root.effectivelyDisabled && root.raised
                     ? Theme.withAlpha(root.surfaceColor, Theme.metrics.disabledAlpha) : root.surfaceColor
            border.width: root.type === AppButton.Outlined ? 1 : 0
            border.color: {
                const base = root.buttonBorderColor !== undefined ? root.buttonBorderColor : root.labelColor
                return !root.hasHandler || root.isLoading ? Theme.withAlpha(base, Theme.metrics.disabledAlpha) : base
            }
            // The software scene graph cannot run the shadow's shader and would then draw
            // nothing of the layer, leaving a raised button with no fill at all.
            layer.enabled: root.currentElevation > 0 && root.raised && GraphicsInfo.api !== GraphicsInfo.Software
            layer.effect: AppDropShadow {
                radius: root.currentElevation * 2
                samples: 1 + root.currentElevation * 4
                verticalOffset: root.currentElevation
                color: Theme.withAlpha(Theme.colors.shadow, 60)
                transparentBorder: true
            }
            Behavior on color {
                enabled: root.type === AppButton.Text && !Theme.changing
                ColorAnimation { duration: Theme.metrics.surfaceAnimationMs }
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: background.radius
            visible: !root.effectivelyDisabled && (d.pressed || root.isHovered)
            color: Theme.withAlpha(root.labelColor, d.pressed ? Theme.metrics.pressedOverlayAlpha
                                                             : Theme.metrics.hoverOverlayAlpha)
        }

        ButtonContent {
            id: content

            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 2 * root.horizontalPadding)
            button: root
        }
    }

    MouseArea {
        id: mouse

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.effectivelyDisabled ? Qt.ForbiddenCursor : Qt.PointingHandCursor
        onEntered: if (root.hasHandler && !root.isLoading && !d.pressed) { scaleAnim.stop(); scaleProgress.value = Theme.metrics.hoverProgress }
        onExited: if (!d.pressed) d.animateTo(0)
        onPressed: if (root.hasHandler && !root.isLoading) { d.pressed = true; d.animateTo(1) }
        onReleased: { d.pressed = false; d.animateTo(0) }
        onCanceled: { d.pressed = false; d.animateTo(0) }
        onClicked: root.press()
    }

    NumberAnimation {
        id: scaleAnim
        target: scaleProgress
        property: "value"
        duration: Theme.metrics.pressScaleMs
    }

    ToolTip {
        parent: root
        visible: root.tooltip.length > 0 && root.isHovered
        text: root.tooltip
        y: root.height / 2 + Theme.metrics.tooltipOffset
    }

    FocusRing { cornerRadius: root.roundness === AppButton.Rounded ? Theme.radiusXXL : Theme.radiusS }
}
