import QtQuick
import QtQuick.Controls
import Pellum.Ui

// One chosen contact in a pill: the name's letters and the name. An editable field's
// known contact opens its details card on hover; a read-only one shows its summary.
Item {
    id: root
    property string uid
    property string name
    property real fixedWidth: -1
    // "card", "tooltip" or "" (nothing on hover).
    property string hover
    property string summary
    property var makeCard: null
    property var t: function (key) { return key }

    implicitWidth: pill.implicitWidth
    implicitHeight: pill.implicitHeight

    Rectangle {
        id: pill
        implicitWidth: root.fixedWidth > 0 ? root.fixedWidth : avatar.width + 6 + label.implicitWidth + 10
        implicitHeight: 24
        width: implicitWidth
        height: implicitHeight
        radius: height / 2
        color: Theme.colors.surfaceContainerLow
        border.width: 0.5
        border.color: Theme.colors.outlineVariant
        AppAvatar {
            id: avatar
            x: 2
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            name: root.name
        }
        AppText {
            id: label
            objectName: "contactChipName"
            anchors.left: avatar.right
            anchors.leftMargin: 6
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.name
            textStyle: Theme.typography.bodySmall
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        HoverHandler { id: tipHover; enabled: root.hover === "tooltip" }
        ToolTip.visible: root.hover === "tooltip" && tipHover.hovered
        ToolTip.text: root.summary
        ToolTip.delay: 200
    }
    HoverCardAnchor {
        objectName: "contactChipHover"
        accessibleName: root.name
        anchors.fill: pill
        visible: root.hover === "card"
        enabled: visible
        placement: HoverCardLayout.Below
        cardWidth: 300
        cardMaxHeight: 420
        openDelay: 250
        closeDelay: 300
        card: Component {
            ContactDetailsCard {
                cardState: typeof root.makeCard === "function" ? root.makeCard(root.uid) : null
                t: root.t
            }
        }
    }
}
