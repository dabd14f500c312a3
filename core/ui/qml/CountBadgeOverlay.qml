import QtQuick
import Pellum.Ui

// Decorates its content with a badge at the top end corner: a dot with `asDot`, else the
// count ("99+" from 100). Below 1 the content is shown alone.
Item {
    id: root

    property int count: 0
    property bool asDot: false
    property real offsetX: 0
    property real offsetY: 0
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item { id: holder; anchors.fill: parent }

    Rectangle {
        id: badge
        visible: root.count >= 1
        readonly property bool large: !root.asDot
        width: large ? Math.max(16, label.implicitWidth + 8) : 6
        height: large ? 16 : 6
        radius: height / 2
        color: Theme.colors.error
        x: (root.LayoutMirroring.enabled ? -width / 2 : root.width - width / 2) + root.offsetX
        y: -height / 2 + root.offsetY
        AppText {
            id: label
            anchors.centerIn: parent
            visible: badge.large
            text: root.count >= 100 ? "99+" : String(root.count)
            textStyle: Theme.typography.labelSmall
            color: Theme.colors.onError
        }
    }
}
