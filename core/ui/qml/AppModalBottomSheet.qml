import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The standard modal bottom sheet: slides up over a dimmed page, top corners of radius
// 24, closed by a tap on the dim or a drag downwards. `maximumHeight` limits its height
// (callers pass 92 % of the window or leave it unlimited).
Popup {
    id: root

    property color backgroundColor: Theme.colors.surfaceContainerLow
    // The sheet's title as assistive technology reads it.
    property string label
    property real maximumHeight: parent ? parent.height : 0
    default property alias contentData: body.data

    parent: Overlay.overlay
    modal: true
    dim: true
    // The keyboard works in the sheet while it is open: Tab stays inside, Escape closes it.
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    width: parent ? parent.width : 0
    height: Math.min(body.childrenRect.height, maximumHeight)
    x: 0
    y: (parent ? parent.height : 0) - height + dragOffset
    padding: 0
    property real dragOffset: 0

    enter: Transition {
        NumberAnimation { property: "dragOffset"; from: root.height; to: 0; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "dragOffset"; to: root.height; duration: 200; easing.type: Easing.InCubic }
    }

    background: SmoothRect {
        topLeftRadius: 24
        topRightRadius: 24
        bottomLeftRadius: 0
        bottomRightRadius: 0
        smoothing: 0.6
        color: root.backgroundColor
    }

    contentItem: Item {
        clip: true
        Accessible.role: Accessible.Dialog
        Accessible.name: root.label
        Item {
            id: body
            width: parent.width
            height: childrenRect.height
        }
        DragHandler {
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            onTranslationChanged: if (active) root.dragOffset = Math.max(0, translation.y)
            onActiveChanged: {
                if (active)
                    return
                if (root.dragOffset > root.height / 3)
                    root.close()
                else
                    root.dragOffset = 0
            }
        }
    }
}
