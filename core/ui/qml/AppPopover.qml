import QtQuick
import QtQuick.Controls
import Pellum.Ui

// A floating panel against an anchor that returns a value. `open()` shows it and returns a
// promise of the value the content passes to `done(value)`, or undefined when the panel is
// dismissed (a tap outside or Escape). The anchor is `position` or, asked again at every
// layout, `positionBuilder(areaSize)`: { left, top, right, bottom } distances from the
// four edges of the window. The content's root item is handed this popover when it
// declares `property var popover`.
Item {
    id: root

    property Component contentComponent: null
    property var position: null
    property var positionBuilder: null
    property bool anchorFromBottom: false
    property real fixedWidth: -1
    property real maxHeight: -1
    property real elevation: 8
    property var backgroundColor: undefined
    property real radius: 8
    property bool requestFocus: true
    property var safeArea: Qt.rect(0, 0, 0, 0)

    readonly property bool isOpen: controller.isOpen
    readonly property alias controller: controller
    readonly property Item overlayItem: Overlay.overlay
    readonly property size areaSize: Qt.size(overlayItem ? overlayItem.width : 0, overlayItem ? overlayItem.height : 0)
    readonly property var anchorDistances: {
        const area = areaSize
        const a = typeof positionBuilder === "function" ? positionBuilder(area) : position
        return a ? Qt.rect(a.left, a.top, a.right, a.bottom) : Qt.rect(0, 0, area.width, area.height)
    }
    readonly property size contentSize: {
        const w = fixedWidth >= 0 ? fixedWidth : (loader.item ? loader.item.implicitWidth : 0)
        const h = loader.item ? loader.item.implicitHeight : 0
        return Qt.size(w, maxHeight >= 0 ? Math.min(maxHeight, h) : h)
    }
    readonly property rect panelRect: PopoverLayout.anchored(areaSize, contentSize, anchorDistances,
        root.LayoutMirroring.enabled || Qt.application.layoutDirection === Qt.RightToLeft, safeArea, anchorFromBottom)
    readonly property Item panel: panel

    signal finished(var value)

    property var _resolve: null

    function open() {
        const promise = new Promise((resolve) => { root._resolve = resolve })
        controller.open()
        return promise
    }
    function done(value) {
        if (!controller.isOpen)
            return
        controller.close()
        const resolve = _resolve
        _resolve = null
        root.finished(value)
        if (resolve)
            resolve(value)
    }
    function dismiss() { done(undefined) }

    PopoverController { id: controller; duration: 250 }

    Popup {
        id: popup
        objectName: "popoverRoute"
        parent: root.overlayItem
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: false
        dim: false
        focus: root.requestFocus
        closePolicy: Popup.NoAutoClose
        visible: controller.present
        background: null
        enter: null
        exit: null
        onOpened: if (root.requestFocus) panel.forceActiveFocus()

        contentItem: Item {
            // The barrier: clear, and a tap on it closes the panel without a value.
            MouseArea {
                objectName: "popoverBarrier"
                anchors.fill: parent
                onPressed: root.dismiss()
            }

            FocusScope {
                id: panel
                objectName: "popoverPanel"
                x: root.panelRect.x
                y: root.panelRect.y
                width: root.panelRect.width
                height: root.panelRect.height
                focus: true
                Keys.onEscapePressed: (event) => { root.dismiss(); event.accepted = true }
                opacity: PopoverLayout.anchoredOpacity(controller.progress, controller.forward)
                transform: Scale {
                    origin.x: panel.width
                    origin.y: 0
                    xScale: PopoverLayout.anchoredScale(controller.progress, controller.forward)
                    yScale: xScale
                }

                MouseArea { anchors.fill: parent }

                PopoverCard {
                    anchors.fill: parent
                    color: root.backgroundColor !== undefined ? root.backgroundColor : Theme.colors.surfaceContainer
                    radius: root.radius
                    elevation: root.elevation

                    Loader {
                        id: loader
                        width: parent.width
                        focus: true
                        active: controller.present
                        sourceComponent: root.contentComponent
                        onLoaded: if ("popover" in item) item.popover = root
                    }
                }
            }
        }
    }
}
