import QtQuick
import QtQuick.Controls
import Pellum.Ui

// Draws the current bar of `Snackbars` at the top of the window, above every popup and
// dialog (it lives on the window's overlay). A bar without an action lets every click
// through; one with an action takes input on its action and close controls only (the layer
// itself has no handler, so clicks beside the bar reach the page).
Item {
    id: root

    readonly property bool narrow: Responsive.isMobile
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property var colors: ({
        0: { bg: Theme.colors.primary, fg: "#FFFFFFFF" },
        1: { bg: "#FF4CAF50", fg: "#FFFFFFFF" },
        2: { bg: "#FFFFC107", fg: "#DD000000" },
        3: { bg: "#FFF44336", fg: "#FFFFFFFF" }
    })
    property alias bar: bar
    property alias progress: motion.value

    parent: Overlay.overlay
    anchors.fill: parent
    z: 1000000
    enabled: Snackbars.visible && !Snackbars.passThrough

    Component.onCompleted: Snackbars.attachHost()
    Component.onDestruction: Snackbars.detachHost()

    Connections {
        target: Snackbars
        function onChanged() {
            if (!Snackbars.visible) {
                forward.stop(); backward.stop()
                return
            }
            if (Snackbars.closing) {
                forward.stop()
                backward.from = motion.value
                backward.start()
            } else if (bar.shownId !== Snackbars.currentId) {
                bar.shownId = Snackbars.currentId
                backward.stop()
                motion.value = 0
                forward.start()
            }
        }
    }

    QtObject { id: motion; property real value: 0 }
    NumberAnimation { id: forward; target: motion; property: "value"; from: 0; to: 1; duration: 300; easing.type: Easing.OutCubic }
    NumberAnimation {
        id: backward; target: motion; property: "value"; to: 0; duration: 300; easing.type: Easing.OutCubic
        onFinished: Snackbars.remove(bar.shownId)
    }

    Rectangle {
        id: bar
        objectName: "snackbar"

        property int shownId: 0
        readonly property real offset: (Snackbars.position === Snackbars.Top ? -1 : 1) * (1 - motion.value)

        visible: Snackbars.visible
        width: root.narrow ? root.width - 32 : root.windowWidth * 0.6
        x: root.narrow ? 16 : root.width - 16 - width
        y: 10 + offset * 50
        opacity: 1 - Math.abs(offset)
        height: row.implicitHeight + 24
        radius: 8
        color: root.colors[Snackbars.type].bg
        Accessible.role: Accessible.AlertMessage
        Accessible.name: Snackbars.message

        Row {
            id: row
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 0
            AppIcon { name: Snackbars.icon; size: 24; color: root.colors[Snackbars.type].fg; anchors.verticalCenter: parent.verticalCenter }
            Item { width: 12; height: 1 }
            Text {
                objectName: "snackbarMessage"
                width: row.width - 24 - 12 - closeBox.width - 8 - (action.visible ? action.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: Snackbars.message
                Accessible.ignored: true
                color: root.colors[Snackbars.type].fg
                font.pixelSize: 14
                font.weight: 500
                font.family: Theme.typography.bodyMedium.font.family
                maximumLineCount: 3
                elide: Text.ElideRight
                wrapMode: Text.Wrap
            }
            Item { width: action.visible ? 8 : 0; height: 1 }
            Text {
                id: action
                objectName: "snackbarAction"
                visible: Snackbars.hasAction
                anchors.verticalCenter: parent.verticalCenter
                text: Snackbars.actionLabel
                leftPadding: 16; rightPadding: 16; topPadding: 8; bottomPadding: 8
                font.weight: 700
                font.pixelSize: 14
                color: Theme.withAlpha(Theme.colors.onSurface, 204)
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: Snackbars.runAction(bar.shownId)
                TapHandler { onTapped: Snackbars.runAction(bar.shownId) }
            }
            Item { width: 8; height: 1 }
            AppIcon {
                id: closeBox
                objectName: "snackbarClose"
                name: "close"
                size: 24
                font.pixelSize: 16
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.withAlpha(Theme.colors.onSurface, 179)
                Accessible.ignored: false
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Close")
                Accessible.onPressAction: Snackbars.dismiss(bar.shownId)
                TapHandler { onTapped: Snackbars.dismiss(bar.shownId) }
            }
        }
    }
}
