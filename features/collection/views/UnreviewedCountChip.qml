import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.Collection

// How many drafts of a collection wait for review; a tap opens them.
Rectangle {
    id: root

    property int count: 0
    property var action: null
    property var host: null
    function t(key, arg) { return root.host ? root.host.t(key, arg === undefined ? "" : String(arg)) : key }

    implicitWidth: row.implicitWidth + 10
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: Theme.colors.warning

    Row {
        id: row
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        UnreviewedIcon { size: 12; color: Theme.colors.onWarning; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            text: root.t("collections.review.unreviewed_count", String(root.count))
            textStyle: Theme.typography.labelSmall
            color: Theme.colors.onWarning
        }
        AppIcon {
            name: root.LayoutMirroring.enabled ? "chevron_left" : "chevron_right"
            size: 12
            color: Theme.colors.onWarning
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: if (root.action) root.action()
    }
}
