import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// A filled circular composer button in one of four tones. Enabled when it has a press
// action and is not busy; busy shows a spinner in the tone's colours.
AppIconButton {
    id: root

    property string tone: "surface"
    property string identity
    property bool busy: false
    property var pressAction: null
    readonly property bool enabledLook: pressAction !== null || busy

    readonly property color toneBackground: tone === "chatPrimary" ? Theme.colors.chatPrimary.color
        : tone === "themePrimary" ? Theme.colors.primary
        : tone === "tertiary" ? Theme.colors.tertiary
        : Theme.colors.surfaceContainerLow
    readonly property color toneForeground: tone === "chatPrimary" ? Theme.colors.chatPrimary.onColor
        : tone === "themePrimary" ? Theme.colors.onPrimary
        : tone === "tertiary" ? Theme.colors.onTertiary
        : Theme.colors.onSurfaceVariant

    buttonSize: ComposerMetrics.control
    size: 16
    filled: true
    isCircle: true
    isLoading: busy
    // The tone table draws the disabled look; a press without an action does nothing.
    pressHandler: function () {
        if (root.pressAction !== null && !root.busy)
            root.pressAction()
    }
    backgroundColor: enabledLook || tone === "surface" ? toneBackground : Theme.colors.surfaceContainerLow
    color: enabledLook || tone === "surface" ? toneForeground
        : Qt.rgba(Theme.colors.onSurfaceVariant.r, Theme.colors.onSurfaceVariant.g, Theme.colors.onSurfaceVariant.b, 0.6)
}
