import QtQuick
import QtQuick.Controls
import Pellum.Ui

// One phone number or e-mail address of a contact, selectable, with a copy button that
// shows while the pointer is over the row (always on narrow screens) and turns into a
// check mark for 1.5 s after each copy.
Item {
    id: root
    property bool phone: true
    property string value
    // Copies the value; the caller's clipboard.
    property var copyHandler: null
    property string copyLabel: ""
    property bool copied: false

    implicitHeight: Math.max(28, valueText.implicitHeight) + 12

    function copy() {
        if (typeof copyHandler === "function")
            copyHandler(root.value)
        root.copied = true
        copyTimer.restart()
    }

    Timer {
        id: copyTimer
        interval: 1500
        onTriggered: root.copied = false
    }
    HoverHandler { id: hover }

    AppIcon {
        id: icon
        anchors.verticalCenter: parent.verticalCenter
        name: root.phone ? "phone" : "email"
        size: 16
        color: Theme.colors.onSurfaceVariant
    }
    TextEdit {
        id: valueText
        objectName: "contactInfoValue"
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: slot.left
        anchors.verticalCenter: parent.verticalCenter
        text: root.value
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: Theme.colors.onSurface
        selectionColor: Theme.withAlpha(Theme.colors.primary, 80)
        font: Theme.typography.bodyMedium.font
    }
    Item {
        id: slot
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        AppIconButton {
            label: root.copyLabel
            objectName: "contactCopyButton"
            anchors.fill: parent
            visible: hover.hovered || root.copied || Responsive.isMobile
            buttonSize: 28
            size: 16
            icon: root.copied ? "check" : "content_copy"
            color: Theme.colors.onSurfaceVariant
            pressHandler: function () { root.copy() }
        }
    }
}
