import QtQuick
import Pellum.Ui

// A bottom sheet whose height the user drags by its header or by its content. Sizes are
// fractions of this item's height. `contentItem` is the content; point `innerList` at its
// main Flickable so the drag hands over between sheet and list.
DraggableSheetArea {
    id: root

    property alias header: headerHolder.data
    default property alias contentData: contentHolder.data
    property alias contentArea: contentHolder
    property bool isDismissed: false
    // The sheet's title as assistive technology reads it.
    property string label
    signal dismissRequested()

    handle: headerArea
    onDismissed: {
        if (isDismissed)
            return
        isDismissed = true
        dismissRequested()
    }

    readonly property real alpha: Theme.dark ? 0.65 : 0.2

    Item {
        id: sheet
        objectName: "sheetSurface"
        Accessible.role: Accessible.Dialog
        Accessible.name: root.label
        width: root.width
        height: root.height * root.size
        y: root.height - height

        SmoothRect {
            id: surface
            anchors.fill: parent
            topLeftRadius: 32
            topRightRadius: 32
            bottomLeftRadius: 0
            bottomRightRadius: 0
            smoothing: 0.6
            color: Theme.dark ? Theme.colors.surfaceContainer : Theme.colors.surface
            Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 200 } }
            // Without shaders (the software scene graph) the layer would draw nothing.
            layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
            layer.effect: AppDropShadow {
                color: Qt.rgba(Theme.colors.shadow.r, Theme.colors.shadow.g, Theme.colors.shadow.b, root.alpha)
                verticalOffset: -4
                radius: 16
                samples: 33
                transparentBorder: true
            }
        }

        Item {
            id: headerArea
            objectName: "sheetHandle"
            width: parent.width
            height: Math.max(50, headerHolder.childrenRect.height + 16)

            Item {
                id: headerHolder
                x: 8
                y: 8
                width: parent.width - 16
                height: childrenRect.height
            }

            Rectangle {
                y: 12
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 4
                radius: 2
                color: Theme.colors.onSurfaceVariant
                opacity: 0.5
            }
        }

        Item {
            id: contentHolder
            objectName: "sheetContent"
            anchors.top: headerArea.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
        }
    }
}
