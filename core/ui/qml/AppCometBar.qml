import QtQuick
import Pellum.Ui

// A thin bar along an edge that shows a running task: the filled part up to `progress`
// (none: the bar stays empty while a comet shows it is working), a comet that runs along
// the whole bar every 1.9 s and a shine that sweeps the filled part every 2.4 s. The
// animations run on the render thread, only while the bar is on screen; nothing is rebound
// per frame.
Item {
    id: root

    //! From 0 to 1, or below 0 when not known.
    property real progress: -1
    property color color: Theme.colors.primary
    property bool running: visible

    readonly property real shownProgress: progress < 0 ? 0 : Math.max(0.03, Math.min(1, progress))

    implicitHeight: 3
    clip: true
    Accessible.role: Accessible.ProgressBar
    Accessible.name: progress < 0 ? "" : Math.round(shownProgress * 100) + "%"

    OnScreen { id: onScreen }

    Rectangle {
        anchors.fill: parent
        color: Theme.withAlpha(root.color, 38)
    }
    Rectangle {
        id: fill
        objectName: "cometBarFill"
        height: parent.height
        width: parent.width * root.shownProgress
        color: root.color
        Behavior on width { enabled: onScreen.shown; NumberAnimation { duration: 900; easing.type: Easing.OutCubic } }

        Rectangle {
            id: shine
            objectName: "cometBarShine"
            width: Math.max(24, fill.width * 0.25)
            height: parent.height
            visible: fill.width > 0
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.5; color: Theme.withAlpha(Theme.colors.surface, 115) }
                GradientStop { position: 1; color: "transparent" }
            }
            NumberAnimation on x {
                running: root.running && onScreen.shown && shine.visible
                loops: Animation.Infinite
                from: -shine.width
                to: fill.width
                duration: 2400
            }
        }
    }
    Rectangle {
        id: comet
        objectName: "cometBarComet"
        width: Math.max(32, root.width * 0.18)
        height: parent.height
        radius: height / 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: root.color }
        }
        NumberAnimation on x {
            running: root.running && onScreen.shown
            loops: Animation.Infinite
            from: -comet.width
            to: root.width
            duration: 1900
            easing.type: Easing.InOutSine
        }
    }
}
