import QtQuick
import Pellum.Ui

// A thin bar filled to `value` (0 to 1), moving to each new value over 300 ms. The
// striped look fills at once and slides its stripes one period per change.
Item {
    id: root

    enum Type { Standard, Rounded, Contained, Minimal, Striped, Labeled }

    property real value: 0
    property int type: AppProgressBar.Standard
    readonly property real target: ProgressGeometry.clampValue(value)
    // The fraction drawn; starts empty so the first value animates in.
    property real shown: 0
    property real stripeOffset: 0
    readonly property color indicatorColor: Theme.colors.primary
    readonly property color trackColor: Theme.withAlpha(Theme.colors.primary, 51)
    readonly property real barHeight: type === AppProgressBar.Minimal ? 2 : 4
    readonly property real radius: type === AppProgressBar.Standard ? 0
                                   : type === AppProgressBar.Minimal ? 1 : 4
    readonly property bool contained: type === AppProgressBar.Contained

    implicitWidth: 200
    implicitHeight: barHeight + (contained ? 2 : 0)

    Accessible.role: Accessible.ProgressBar
    Accessible.name: String(value)

    Behavior on shown {
        enabled: root.type !== AppProgressBar.Striped
        NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
    }
    NumberAnimation {
        id: stripeSlide
        target: root; property: "stripeOffset"; from: 0; to: 1; duration: 300
    }
    onTargetChanged: {
        shown = target
        if (type === AppProgressBar.Striped)
            stripeSlide.restart()
    }
    Component.onCompleted: shown = target

    Rectangle {
        id: frame
        anchors.fill: parent
        visible: root.contained
        color: "transparent"
        radius: 6
        border.width: 1
        border.color: root.trackColor
    }
    Rectangle {
        id: track
        objectName: "progressTrack"
        anchors.fill: parent
        anchors.margins: root.contained ? 1 : 0
        radius: root.radius
        color: root.trackColor
        clip: root.radius > 0

        Rectangle {
            id: fill
            objectName: "progressFill"
            height: parent.height
            width: parent.width * (root.type === AppProgressBar.Striped ? root.target : root.shown)
            radius: root.radius
            color: root.indicatorColor
        }
        Canvas {
            id: stripes
            visible: root.type === AppProgressBar.Striped
            width: fill.width
            height: parent.height
            clip: true
            onPaint: {
                const ctx = getContext("2d")
                ctx.clearRect(0, 0, width, height)
                ctx.strokeStyle = Theme.withAlpha(root.indicatorColor, 178)
                ctx.lineWidth = 10
                const lines = ProgressGeometry.stripeList(width, height, root.stripeOffset)
                for (let i = 0; i < lines.length; ++i) {
                    ctx.beginPath()
                    ctx.moveTo(lines[i][0], lines[i][1])
                    ctx.lineTo(lines[i][2], lines[i][3])
                    ctx.stroke()
                }
            }
            Connections {
                target: root
                function onStripeOffsetChanged() { if (stripes.visible) stripes.requestPaint() }
            }
            onWidthChanged: requestPaint()
        }
    }
}
