import QtQuick
import Pellum.Ui

// The thin bar along the status card's bottom edge while a run is in progress: a comet
// that crosses the bar every 1.9 s while the run has no measurable progress yet (below
// 1 %), then the filled part (at least 3 % wide) with a shine crossing it in the first
// 1.68 s of every 2.4 s. The two layers cross-fade over 400 ms, and only the shown one's
// animation runs; a hidden bar runs none. Both travel from the start edge, right to left
// in mirrored layouts.
Item {
    id: root

    //! From 0 to 1; undefined counts as 0.
    property var progress: undefined
    property color color: Theme.colors.primary

    readonly property real value: typeof progress === "number" && !isNaN(progress) ? progress : 0
    readonly property bool gettingReady: value < 0.01
    readonly property bool mirrored: LayoutMirroring.enabled
    readonly property real cometWidth: 0.38 * width
    readonly property real fillWidth: width * Math.max(0.03, Math.min(1, shownValue))
    //! The shown value: moves to the progress over 900 ms, from the progress itself at first;
    //! a hidden bar takes the progress at once.
    property real shownValue: value
    property bool shown: false
    Behavior on shownValue {
        enabled: root.shown && root.visible
        NumberAnimation { duration: 900; easing.type: Easing.OutCubic }
    }
    Component.onCompleted: shown = true

    implicitHeight: 6
    clip: true
    Accessible.role: Accessible.ProgressBar
    Accessible.name: root.gettingReady ? "" : Math.round(root.value * 100) + "%"

    Rectangle {
        anchors.fill: parent
        color: Theme.withAlpha(Theme.colors.onSurface, 15)
    }

    Item {
        id: cometLayer
        objectName: "progressComet"
        anchors.fill: parent
        opacity: root.gettingReady ? 1 : 0
        Behavior on opacity { enabled: root.visible; NumberAnimation { duration: 400 } }

        Rectangle {
            id: comet
            width: root.cometWidth
            height: parent.height
            radius: 3
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: root.mirrored ? root.color : Theme.withAlpha(root.color, 0) }
                GradientStop { position: 1; color: root.mirrored ? Theme.withAlpha(root.color, 0) : root.color }
            }
            NumberAnimation on x {
                id: cometRun
                running: root.gettingReady && root.visible && root.width > 0
                loops: Animation.Infinite
                from: root.mirrored ? root.width : -root.cometWidth
                to: root.mirrored ? -root.cometWidth : root.width
                duration: 1900
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.65, 0, 0.35, 1, 1, 1]
            }
        }
    }

    Item {
        id: fillLayer
        objectName: "progressFill"
        anchors.fill: parent
        opacity: root.gettingReady ? 0 : 1
        Behavior on opacity { enabled: root.visible; NumberAnimation { duration: 400 } }

        Item {
            id: fill
            objectName: "progressFillBar"
            x: root.mirrored ? root.width - width : 0
            width: root.fillWidth
            height: parent.height
            clip: true

            // Rounded at the end edge, square at the start.
            Rectangle {
                x: root.mirrored ? 0 : -3
                width: parent.width + 3
                height: parent.height
                radius: 3
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: root.mirrored ? root.color : Theme.withAlpha(root.color, 191) }
                    GradientStop { position: 1; color: root.mirrored ? Theme.withAlpha(root.color, 191) : root.color }
                }
            }
            Rectangle {
                id: shine
                width: 60
                height: parent.height
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.withAlpha("white", 0) }
                    GradientStop { position: 0.5; color: Theme.withAlpha("white", 89) }
                    GradientStop { position: 1; color: Theme.withAlpha("white", 0) }
                }
                SequentialAnimation on x {
                    id: shineRun
                    running: !root.gettingReady && root.visible && root.width > 0
                    loops: Animation.Infinite
                    NumberAnimation {
                        from: root.mirrored ? fill.width : -60
                        to: root.mirrored ? -60 : fill.width
                        duration: 1680
                        easing.type: Easing.InOutQuad
                    }
                    PauseAnimation { duration: 720 }
                }
            }
        }
    }
}
