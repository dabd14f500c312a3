import QtQuick
import Pellum.Ui
import Pellum.App.Shell

// A page (or, with `sheet`, a bottom sheet) that a screen pushes over the narrow shell
// while `active`: drawn in the shell's page layer, built from `page` each time it opens
// and removed when it closes. The user leaving it (its back control, Escape, a tap
// beside the sheet) calls `closed`, and the screen decides what that closes; the portal
// itself only follows `active`.
Item {
    id: root

    property Item pageLayer: null
    property bool active: false
    property Component page: null
    property bool sheet: false
    //! The back control of a full page; the page's own content may bring its own.
    property bool showBack: true
    readonly property bool shown: active && pageLayer !== null && page !== null
    readonly property Item content: loader.item

    signal closed()

    function leave() {
        if (root.shown)
            root.closed()
    }

    visible: shown
    parent: shown ? pageLayer : null
    anchors.fill: parent ? parent : undefined
    z: pageLayer ? Math.max(0, pageLayer.portals.indexOf(root)) : 0
    focus: shown
    Keys.onEscapePressed: root.leave()
    Keys.onBackPressed: root.leave()

    onShownChanged: {
        if (!pageLayer)
            return
        if (shown) {
            pageLayer.open(root)
            root.forceActiveFocus()
        } else {
            pageLayer.close(root)
        }
    }
    Component.onDestruction: if (pageLayer) pageLayer.close(root)

    // The sheet's scrim; a page covers everything beneath instead.
    Rectangle {
        anchors.fill: parent
        visible: root.sheet
        color: Qt.rgba(0, 0, 0, 0.32)
        MouseArea {
            anchors.fill: parent
            onClicked: root.leave()
        }
    }

    Rectangle {
        id: frame
        objectName: root.sheet ? "shellSheet" : "shellPage"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.sheet ? Math.round(parent.height * 0.85) : parent.height
        radius: root.sheet ? 16 : 0
        // Opaque: the page background of the themes lets the shell show through.
        color: Theme.colors.surface
        // Taps on the page never reach what lies under it.
        MouseArea {
            anchors.fill: parent
        }
        Item {
            id: bar
            visible: !root.sheet && root.showBack
            width: parent.width
            height: visible ? 48 : 0
            AppIconButton {
                label: ShellTexts.t("common.back")
                objectName: "shellPageBack"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                icon: "arrow_back"
                pressHandler: function () { root.leave() }
            }
        }
        Rectangle {
            visible: root.sheet
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 32
            height: 4
            radius: 2
            color: Theme.colors.outlineVariant
        }
        Loader {
            id: loader
            anchors.fill: parent
            anchors.topMargin: root.sheet ? 20 : bar.height
            active: root.shown
            sourceComponent: root.page
        }
    }
}
