import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The look of a menu row: leading icon or avatar, label, an optional muted label, and a
// trailing icon or the submenu arrow. It reads as one menu item named by its label and
// described by the muted one; what it draws is not read again.
MenuItem {
    id: row

    property string leadingIcon: subMenu && subMenu.leadingIcon !== undefined ? subMenu.leadingIcon : ""
    property string trailingIcon
    property string avatarName
    property string avatarImage
    property string trailingText
    property var textColor: undefined
    property real iconSize: 20

    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Accessible.description: trailingText
    Accessible.onPressAction: if (enabled) triggered()

    implicitHeight: 40
    leftPadding: 12
    rightPadding: 12
    spacing: 12

    contentItem: Row {
        spacing: row.spacing
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.leadingIcon.length > 0
            name: row.leadingIcon
            size: row.iconSize
            color: row.enabled ? Theme.colors.onSurfaceVariant : Theme.withAlpha(Theme.colors.onSurface, 97)
        }
        AppAvatar {
            objectName: "menuRowAvatar"
            Accessible.ignored: true
            anchors.verticalCenter: parent.verticalCenter
            visible: row.leadingIcon.length === 0 && row.avatarName.length > 0
            size: row.iconSize
            name: row.avatarName
            imageUrl: row.avatarImage
            backgroundColor: Theme.colors.primaryContainer
            foregroundColor: Theme.colors.onPrimaryContainer
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
            text: row.text
            textStyle: Theme.typography.bodyMedium
            color: !row.enabled ? Theme.withAlpha(Theme.colors.onSurface, 97)
                : row.textColor !== undefined ? row.textColor : Theme.colors.onSurface
        }
        AppText {
            objectName: "menuRowTrailingText"
            Accessible.ignored: true
            anchors.verticalCenter: parent.verticalCenter
            visible: row.trailingText.length > 0
            text: row.trailingText
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
    }
    indicator: null
    arrow: AppIcon {
        x: row.width - width - row.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        visible: row.subMenu !== null || row.trailingIcon.length > 0
        name: row.subMenu ? "chevron_right" : row.trailingIcon
        size: 20
        color: Theme.colors.onSurfaceVariant
    }
    background: Rectangle {
        color: row.highlighted || row.hovered ? Theme.withAlpha(Theme.colors.onSurface, 20) : "transparent"
    }
    rightInset: 0
    leftInset: 0

    // Room for the trailing icon or arrow next to the label.
    implicitWidth: leftPadding + contentItem.implicitWidth + rightPadding
        + (row.subMenu !== null || row.trailingIcon.length > 0 ? 32 : 0)
}
