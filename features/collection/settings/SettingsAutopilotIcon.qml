import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot

// The autopilot's mascot for a collection's settings rows, 14 high, looking "on" while the
// collection's autopilot is on; without the autopilot's host, a plain icon in the primary
// colour when \c on.
Item {
    id: root

    property var autopilotHost: null
    property string collection
    property bool on: false

    implicitWidth: 14
    implicitHeight: 14

    AutopilotBuddyIcon {
        objectName: "settingsAutopilotBuddy"
        anchors.centerIn: parent
        visible: !!root.autopilotHost
        host: root.autopilotHost
        collection: root.collection
        showOn: true
        size: 14
        color: Theme.colors.onSurfaceVariant
    }
    AppIcon {
        objectName: "settingsAutopilotIcon"
        anchors.centerIn: parent
        visible: !root.autopilotHost
        name: "smart_toy"
        size: 14
        color: root.on ? Theme.colors.primary : Theme.colors.onSurfaceVariant
    }
}
