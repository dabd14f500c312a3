import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot

// A fill of another conversation as a small round control in the assistant's header, once
// this conversation has messages: the done icon for a finished fill, else a ring that turns
// while under 1 % is known and then fills with the progress. A tap opens its details.
Item {
    id: root

    //! The assistant host, which holds the fill seen from elsewhere.
    property var host: null
    //! The side of the round control.
    property real size: 32

    readonly property var fill: host ? host.fillElsewhere : null
    readonly property bool shown: !!fill && fill.hasCard && !!host && host.hasUserMessages
    readonly property alias button: button

    function t(key) { return root.host ? root.host.t(key) : key }

    objectName: "varnelFillElsewherePill"
    visible: shown
    implicitWidth: shown ? size : 0
    implicitHeight: size
    width: implicitWidth
    height: implicitHeight

    AppPopoverButton {
        id: button
        anchors.fill: parent
        tooltip: root.fill && root.fill.tooltip.length > 0 ? root.fill.tooltip : root.t("varnel.fill.title")
        fixedWidth: 300
        radius: 16
        backgroundColor: Theme.colors.surfaceContainer
        contentComponent: Component {
            VarnelFillDetailsPanel {
                host: root.host
                closed: function () { button.popover.dismiss() }
            }
        }

        Rectangle {
            width: root.size
            height: root.size
            radius: width / 2
            color: button.isOpen ? Theme.colors.surfaceContainerHigh : "transparent"
        }
        AppIcon {
            objectName: "varnelFillElsewhereDone"
            visible: root.shown && root.fill.done
            x: (root.size - width) / 2
            y: (root.size - height) / 2
            name: "check_circle"
            size: 18
            color: Theme.colors.primary
        }
        AutopilotProgressRing {
            id: ring
            objectName: "varnelFillElsewhereRing"
            visible: root.shown && !root.fill.done
            readonly property bool spinning: root.shown && root.fill.spinning
            readonly property alias turning: turn.running
            x: (root.size - width) / 2
            y: (root.size - height) / 2
            width: 14
            height: 14
            strokeWidth: 2.5
            color: Theme.colors.tertiary
            trackColor: Theme.withAlpha(Theme.colors.tertiary, 51)
            // Turning, a quarter of the ring stands for the work without a known share.
            value: spinning ? 0.25 : (root.fill ? root.fill.ring : 0)
            OnScreen { id: ringOnScreen }
            RotationAnimator on rotation {
                id: turn
                running: ringOnScreen.shown && ring.spinning
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
            }
            onSpinningChanged: if (!spinning) rotation = 0
        }
    }
}
