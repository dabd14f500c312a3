import QtQuick
import Pellum.Ui

// The dotted outline around a linked message's bubble: its rounded shape grown by 2.5 on
// every side, dashes 3 long starting every 7, stroked 1 wide.
Canvas {
    id: root

    property color color: Theme.colors.primary
    property var radii: ({ topLeft: 12, topRight: 12, bottomLeft: 12, bottomRight: 12 })
    readonly property real grow: 2.5

    onColorChanged: requestPaint()
    onRadiiChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const g = root.grow
        const x = 0.5, y = 0.5, w = width - 1, h = height - 1
        const r = root.radii
        const tl = r.topLeft + g, tr = r.topRight + g, br = r.bottomRight + g, bl = r.bottomLeft + g
        ctx.strokeStyle = root.color
        ctx.lineWidth = 1
        ctx.setLineDash([3, 4])
        ctx.beginPath()
        ctx.moveTo(x + tl, y)
        ctx.lineTo(x + w - tr, y)
        ctx.arcTo(x + w, y, x + w, y + tr, tr)
        ctx.lineTo(x + w, y + h - br)
        ctx.arcTo(x + w, y + h, x + w - br, y + h, br)
        ctx.lineTo(x + bl, y + h)
        ctx.arcTo(x, y + h, x, y + h - bl, bl)
        ctx.lineTo(x, y + tl)
        ctx.arcTo(x, y, x + tl, y, tl)
        ctx.closePath()
        ctx.stroke()
    }
}
