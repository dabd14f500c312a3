import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot

// The mascot as the autopilot's icon: moving while it works (on the collection, when one
// is given), looking "on" when asked to and it is switched on, still otherwise. It ignores
// taps.
PellumBuddy {
    id: root

    property AutopilotHost host: null
    property string collection
    property bool showOn: false

    AutopilotListener {
        id: listener
        host: root.host
    }

    objectName: "autopilotBuddyIcon"
    mood: listener.revision >= 0 && root.host ? root.host.buddyMood(root.collection, root.showOn) : BuddyItem.Static
}
