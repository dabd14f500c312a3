import QtQuick
import QtQuick.Controls
import Pellum.Ui

// A form over the window in a panel of at most `maxWidth`, with smooth corners in the low
// surface-container colour; a tap outside or Escape closes it. It destroys itself once
// closed.
Popup {
    id: root

    property real maxWidth: 420
    property real horizontalInset: 24
    property real verticalInset: 24
    //! The form; it may call the dialog's `close()`.
    property Component form: null
    readonly property Item formItem: formLoader.item

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(maxWidth, (parent ? parent.width : maxWidth) - 32)
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: Qt.callLater(function () { root.destroy() })

    background: SmoothRect {
        radius: 16
        smoothing: 0.6
        color: Theme.colors.surfaceContainerLow
        borderColor: Theme.colors.outlineVariant
        borderWidth: 0.6
    }
    contentItem: Item {
        implicitHeight: formLoader.implicitHeight + 2 * root.verticalInset
        Loader {
            id: formLoader
            x: root.horizontalInset
            y: root.verticalInset
            width: parent.width - 2 * root.horizontalInset
            sourceComponent: root.form
        }
    }
}
