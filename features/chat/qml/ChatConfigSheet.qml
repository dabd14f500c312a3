import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The bounded dialog of every chat set-up flow: at most 440 wide and 90 % of the window's
// height, capped at 700. Without `dismissible` only its content closes it.
Popup {
    id: root

    property bool dismissible: true
    //! The content item: a flow's page view or a panel.
    property Item body: null
    readonly property real windowHeight: parent ? parent.height : 0
    readonly property real maxHeight: Math.min(isNaN(windowHeight) || windowHeight <= 0 ? 700 : 0.9 * windowHeight, 700)

    //! Closed by a tap outside or the escape key.
    signal dismissed()

    modal: true
    // Escape reaches a popup only while it holds the focus.
    focus: true
    dim: true
    anchors.centerIn: parent
    padding: 0
    width: Math.min(440, parent ? parent.width - 32 : 440)
    height: Math.min(maxHeight, body ? body.implicitHeight : 0)
    closePolicy: dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
    onClosed: if (!programmatic) root.dismissed()

    property bool programmatic: false
    function finish() {
        programmatic = true
        close()
    }

    background: Rectangle {
        color: Theme.colors.surface
        radius: 16
    }
    contentItem: Item {
        id: holder
        clip: true
        children: root.body ? [root.body] : []
        Binding { target: root.body; property: "anchors.fill"; value: holder; when: root.body !== null }
    }
}
