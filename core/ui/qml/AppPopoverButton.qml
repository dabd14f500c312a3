import QtQuick
import QtQuick.Controls
import Pellum.Ui

// Turns its content into a trigger for an anchored panel (`AppPopover`). `anchor` "under"
// puts the panel's top edge on the trigger's bottom edge, "over" on its top edge; the panel
// follows the trigger when the window changes size. The owner hears `opened`, then
// `selected(value)` or `canceled`, then `closed`. A caller that shows the same choice in a
// bottom sheet on narrow windows sets `sheet`: then every press (a tap, Enter, Space, the
// accessible press) asks for it through `sheetRequested` instead of opening the panel, and
// the button reads as pressed while the sheet is shown.
Item {
    id: root

    default property alias trigger: holder.data
    property Component contentComponent: null
    property string anchor: "under"
    property point offset: Qt.point(0, 0)
    property real fixedWidth: -1
    property real maxHeight: -1
    property real elevation: 8
    property var backgroundColor: undefined
    property real radius: 8
    property bool disabled: false
    property string tooltip
    property Popup sheet: null
    readonly property bool isOpen: d.open
    readonly property alias popover: popover

    signal opened()
    signal selected(var value)
    signal canceled()
    signal closed()
    signal sheetRequested()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    activeFocusOnTab: !disabled
    Accessible.role: Accessible.Button
    // Qt Quick 6.4 has no expanded state for QML items; the open panel is told by the
    // button's pressed state instead, as a toggle button would tell it.
    Accessible.name: tooltip
    Accessible.focusable: !disabled
    Accessible.pressed: d.open || (sheet !== null && sheet.visible)
    Accessible.onPressAction: press()
    Component.onCompleted: AccessibleNames.require(root, Accessible.name, "AppPopoverButton")

    QtObject {
        id: d
        property bool open: false
        property var lastAnchor: null
    }

    // The anchor as distances from the overlay's edges; the last good one (or the top-left
    // corner) while the trigger cannot be measured.
    function buildPosition(area) {
        const overlay = popover.overlayItem
        if (!overlay || !root.visible || !root.Window.window)
            return d.lastAnchor ? d.lastAnchor : { left: 0, top: 0, right: area.width, bottom: area.height }
        const shiftY = (anchor === "under" ? root.height : 0) + offset.y
        const topLeft = root.mapToItem(overlay, offset.x, shiftY)
        const bottomRight = root.mapToItem(overlay, root.width + offset.x, root.height + shiftY)
        const a = { left: topLeft.x, top: topLeft.y, right: area.width - bottomRight.x, bottom: area.height - bottomRight.y }
        d.lastAnchor = a
        return a
    }

    // What a tap, Enter, Space and the accessible press do.
    function press() {
        if (disabled || !root.visible)
            return
        if (sheet === null)
            openPopover()
        else if (!sheet.visible)
            root.sheetRequested()
    }

    function openPopover() {
        if (disabled || d.open || !root.visible)
            return
        d.open = true
        root.opened()
        popover.open().then((value) => {
            d.open = false
            if (value === undefined)
                root.canceled()
            else
                root.selected(value)
            root.closed()
        })
    }

    Item { id: holder; anchors.fill: parent }

    MouseArea {
        id: mouse
        objectName: "popoverButtonTrigger"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.disabled ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: root.press()
    }
    Keys.onReturnPressed: press()
    Keys.onSpacePressed: press()

    ToolTip {
        parent: root
        visible: root.tooltip.length > 0 && mouse.containsMouse
        text: root.tooltip
    }

    AppPopover {
        id: popover
        contentComponent: root.contentComponent
        positionBuilder: root.buildPosition
        fixedWidth: root.fixedWidth
        maxHeight: root.maxHeight
        elevation: root.elevation
        backgroundColor: root.backgroundColor
        radius: root.radius
    }

    FocusRing { cornerRadius: root.radius }
}
