import QtQuick

// A line of a lead (a label or a control, given as `lead`) at the start and controls at the
// end. When the two do not fit on one line the controls take the lines under the lead, still
// at the end, and wrap among themselves, so nothing runs past the row's edge on a narrow
// page. A lead that should take the free space binds its width to its parent's.
Item {
    id: root

    property alias lead: leadBox.data
    default property alias controls: flow.data
    property real spacing: 8
    //! Between the lead and the controls' lines when wrapped, and between those lines.
    property real lineSpacing: 8

    readonly property Item leadItem: leadBox.children.length > 0 ? leadBox.children[0] : null
    readonly property real leadWidth: leadItem ? leadItem.implicitWidth : 0
    //! The controls on one line.
    readonly property real controlsWidth: {
        let total = 0
        let shown = 0
        for (let i = 0; i < flow.children.length; ++i) {
            const item = flow.children[i]
            // As the flow, which leaves out what has no size (a repeater among them).
            if (!item.visible || item.implicitWidth <= 0 || item.implicitHeight <= 0)
                continue
            total += item.implicitWidth
            ++shown
        }
        return shown > 0 ? total + (shown - 1) * spacing : 0
    }
    readonly property bool wrapped: controlsWidth > 0 && leadWidth + spacing + controlsWidth > width
    readonly property real leadHeight: leadItem ? leadItem.height : 0

    implicitWidth: leadWidth + (controlsWidth > 0 ? spacing + controlsWidth : 0)
    implicitHeight: wrapped ? leadHeight + lineSpacing + flow.height : Math.max(leadHeight, flow.height)

    Item {
        id: leadBox
        width: root.wrapped || root.controlsWidth === 0 ? root.width
                                                          : Math.max(0, root.width - root.controlsWidth - root.spacing)
        height: root.leadHeight
        y: root.wrapped ? 0 : (root.height - height) / 2
    }
    Flow {
        id: flow
        width: Math.min(root.controlsWidth, root.width)
        x: root.width - width
        y: root.wrapped ? root.leadHeight + root.lineSpacing : (root.height - height) / 2
        spacing: root.spacing
    }
}
