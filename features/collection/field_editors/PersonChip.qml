import QtQuick
import QtQuick.Controls
import Pellum.Ui

// One member in a pill: the picture (or the name's letters) and the name.
Rectangle {
    id: root

    property string name
    property string imageUrl
    property real fixedWidth: -1
    property bool showTooltip: false

    implicitWidth: fixedWidth > 0 ? fixedWidth : avatar.width + 6 + label.implicitWidth + 10
    implicitHeight: 24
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
        imageUrl: root.imageUrl
    }
    AppText {
        id: label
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
    HoverHandler { id: hover; enabled: root.showTooltip }
    ToolTip.visible: root.showTooltip && hover.hovered
    ToolTip.text: root.name
}
