import QtQuick
import Pellum.Ui
import Pellum.Features.AutopilotTabs

// The 32-pixel tile before a collection's name on the autopilot page's cards.
Rectangle {
    property string icon: "table_chart"

    implicitWidth: 32
    implicitHeight: 32
    radius: 8
    color: "transparent"
    border.width: 0.5
    border.color: Theme.colors.outlineVariant

    AppIcon {
        anchors.centerIn: parent
        name: parent.icon
        size: 14
        color: Theme.colors.primary
    }
}
