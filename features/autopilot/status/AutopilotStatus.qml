import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The autopilot's pill in a header: while it runs, filled with the primary colour and
// showing the moving mascot and a ring of the run's progress; idle, the still mascot when
// the pill stays visible, else nothing. A tap opens the details below it.
Item {
    id: root

    property AutopilotHost host: null
    property bool staysVisible: false
    property real pillHeight: 28
    readonly property bool running: listener.revision >= 0 && !!host && host.running()
    readonly property bool detailsOpen: details.opened

    implicitWidth: shown ? pill.implicitWidth : 0
    implicitHeight: shown ? pillHeight : 0
    readonly property bool shown: running || staysVisible
    visible: shown

    AutopilotListener {
        id: listener
        host: root.host
        loadsCurrentRun: true
    }
    // The pill rebuilds once a minute besides the activity's own changes, while it is on
    // screen.
    OnScreen { id: onScreen }
    Timer {
        objectName: "autopilotPillClock"
        interval: 60000
        repeat: true
        running: onScreen.shown
        onTriggered: listener.touch()
    }

    Rectangle {
        id: pill
        objectName: "autopilotPill"
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: pillRow.implicitWidth + 16
        height: root.pillHeight
        Behavior on height { NumberAnimation { duration: 200 } }
        radius: height / 2
        color: root.running ? Theme.colors.primary : "transparent"
        gradient: root.running ? runningGradient : undefined
        Gradient {
            id: runningGradient
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.colors.primary }
            GradientStop {
                position: 1
                color: Qt.hsla(Theme.colors.primary.hslHue, Theme.colors.primary.hslSaturation,
                               Math.max(0, Math.min(1, Theme.colors.primary.hslLightness - 0.1)), 1)
            }
        }
        RowLayout {
            id: pillRow
            anchors.centerIn: parent
            spacing: 6
            PellumBuddy {
                size: 16
                mood: root.running ? BuddyItem.Autopilot : BuddyItem.AutopilotStatic
                color: root.running ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
            }
            AutopilotProgressRing {
                objectName: "autopilotPillRing"
                visible: root.running
                implicitWidth: 14
                implicitHeight: 14
                strokeWidth: 2.5
                color: Theme.colors.onPrimary
                trackColor: Theme.withAlpha(Theme.colors.onPrimary, 77)
                value: listener.revision >= 0 && root.host ? root.host.currentProgress() : 0
            }
        }
        ToolTip.visible: tap.hovered
        ToolTip.text: root.host ? root.host.t(root.running ? "collections.autopilot.running_tooltip"
                                                          : "collections.autopilot.label") : ""
        HoverHandler { id: tap }
        TapHandler {
            onTapped: root.openDetails()
        }
    }

    function openDetails() {
        if (!root.host)
            return
        root.host.detailsOpened(root.staysVisible ? "ask_ai_header" : "list_header")
        details.open()
    }

    // Where the details go, worked out from where the pill is now each time they open and
    // while the window's width changes under them; the last place when the pill or the
    // overlay is not laid out.
    function placeDetails() {
        const overlay = root.Overlay.overlay
        if (!overlay || !pill.visible || overlay.width <= 0 || pill.width <= 0 || !root.host)
            return
        const rect = pill.mapToItem(overlay, 0, 0, pill.width, pill.height)
        details.place = root.host.detailsPlace(rect, overlay.width, Qt.application.layoutDirection === Qt.RightToLeft)
    }
    Connections {
        target: root.Overlay.overlay
        enabled: details.opened
        function onWidthChanged() { root.placeDetails() }
    }

    Popup {
        id: details
        objectName: "autopilotDetailsPopup"
        parent: Overlay.overlay
        property point place: Qt.point(8, 8)
        onAboutToShow: root.placeDetails()
        x: place.x
        y: place.y
        width: 300
        padding: 16
        background: Rectangle {
            radius: 16
            color: Theme.colors.surfaceContainer
            border.width: 1
            border.color: Theme.colors.outlineVariant
        }
        contentItem: AutopilotDetails {
            host: details.opened ? root.host : null
            closed: function () { details.close() }
        }
    }
}
