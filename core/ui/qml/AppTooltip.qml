import QtQuick
import QtQuick.Controls
import Pellum.Ui

// Shows `message` in a bubble below the anchor for 4 s after a tap anywhere on the anchor.
// A press anywhere hides it again and still reaches whatever lies beneath.
Item {
    id: root

    default property alias content: holder.data
    property string message: ""
    readonly property bool isVisible: d.visible
    readonly property alias bubble: bubble
    readonly property int shownMs: 4000

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    // A tap shows the message; to assistive technology the anchor is a button that does so,
    // and the bubble a tooltip that reads it.
    Accessible.role: Accessible.Button
    Accessible.name: message
    Accessible.onPressAction: show()

    function show() {
        if (d.visible)
            return
        d.visible = true
        d.message = root.message
        bubble.open()
        hideTimer.restart()
    }

    function hide() {
        hideTimer.stop()
        if (d.visible)
            bubble.close()
    }

    QtObject {
        id: d
        property bool visible: false
        // A shown bubble keeps its text even if the screen changes the message.
        property string message: ""
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    // Over the content so taps on transparent parts count too; it never takes the press.
    TapHandler {
        target: null
        gesturePolicy: TapHandler.DragThreshold
        onTapped: root.show()
    }

    Timer {
        id: hideTimer
        interval: root.shownMs
        onTriggered: root.hide()
    }

    Popup {
        id: bubble
        objectName: "tooltipBubble"
        y: root.height + 12
        x: 0
        modal: false
        focus: false
        // Non-modal: the press that closes the bubble passes on to the items below.
        closePolicy: Popup.CloseOnPressOutside
        padding: 0
        width: Math.min(250, label.implicitWidth + 24)
        transformOrigin: Popup.Bottom
        onClosed: d.visible = false

        enter: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutQuad }
                NumberAnimation { property: "scale"; from: 0.8; to: 1; duration: 200; easing.type: Easing.OutBack }
            }
        }
        exit: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200; easing.type: Easing.InQuad }
                NumberAnimation { property: "scale"; from: 1; to: 0.8; duration: 200; easing.type: Easing.InBack }
            }
        }

        background: Item {
            // The shadow draws the box; without shaders (the software scene graph) it
            // would draw nothing, so there the box draws itself, without a shadow.
            readonly property bool shaded: GraphicsInfo.api !== GraphicsInfo.Software
            Rectangle {
                id: box
                anchors.fill: parent
                radius: 4
                color: Theme.colors.surface
                visible: !parent.shaded
                layer.enabled: parent.shaded
            }
            AppDropShadow {
                visible: parent.shaded
                anchors.fill: box
                source: box
                color: Qt.rgba(0, 0, 0, 0.2)
                verticalOffset: 2
                radius: 2
                samples: 5
            }
        }

        contentItem: AppText {
            id: label
            objectName: "tooltipText"
            text: d.message
            Accessible.role: Accessible.ToolTip
            Accessible.name: d.message
            // Body small is the 12-pixel style.
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurface
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            leftPadding: 12
            rightPadding: 12
            topPadding: 8
            bottomPadding: 8
        }
    }

    Component.onDestruction: {
        hideTimer.stop()
        bubble.visible = false
    }
}
