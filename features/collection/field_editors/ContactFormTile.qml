import QtQuick
import Pellum.Ui

// The rounded frame around one input of the contact form: the highest container tone
// while hovered or focused, else the high one, and a primary border while focused.
FocusScope {
    id: root
    default property alias content: holder.data
    readonly property bool focused: activeFocus
    activeFocusOnTab: false

    implicitHeight: holder.childrenRect.height + 8
    implicitWidth: holder.childrenRect.width

    HoverHandler { id: hover }
    SmoothRect {
        anchors.fill: parent
        radius: 12
        smoothing: 0.6
        color: hover.hovered || root.focused ? Theme.colors.surfaceContainerHighest : Theme.colors.surfaceContainerHigh
        borderColor: root.focused ? Theme.withAlpha(Theme.colors.primary, 178) : "transparent"
        borderWidth: root.focused ? 1 : 0
        Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
    }
    Item {
        id: holder
        x: 4
        y: 4
        width: root.width - 8
        height: childrenRect.height
    }
}
