import QtQuick
import Pellum.Ui

// A centred surface that never grows wider than `maximumWidth`.
Item {
    id: root

    default property alias content: inner.data
    property real maximumWidth: Number.POSITIVE_INFINITY
    property real padding: 0
    property real radius: 0
    readonly property alias surface: surface

    implicitWidth: Math.min(maximumWidth, inner.childrenRect.width + 2 * padding)
    implicitHeight: inner.childrenRect.height + 2 * padding

    Rectangle {
        id: surface

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(root.width, root.maximumWidth)
        height: root.implicitHeight
        radius: root.radius
        color: Theme.colors.surfaceBright

        Item {
            id: inner
            anchors.fill: parent
            anchors.margins: root.padding
        }
    }
}
