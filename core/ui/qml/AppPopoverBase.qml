import QtQuick
import QtQuick.Controls
import Pellum.Ui

// A trigger (the default content) that opens a panel on whichever side has room. The panel
// shows `popoverContent`, whose root item is handed the controller when it declares
// `property var popoverController`. The panel closes on a tap outside, on Escape while it
// holds the focus, or through `controller.close()`.
// With an `accessibleName` the trigger is a control of its own for assistive technology and the
// keyboard (Tab reaches it, Enter or Space opens the panel); without one it stays out of the
// way of the control it wraps.
Item {
    id: root

    default property alias trigger: triggerHolder.data
    property Component popoverContent: null
    readonly property alias controller: controller
    // The trigger's box in window coordinates, measured when the panel opens.
    property rect triggerRect: Qt.rect(0, 0, 0, 0)
    readonly property Item overlayItem: Overlay.overlay
    readonly property var placement: PopoverLayout.placeBesideTrigger(
        Qt.size(overlayItem ? overlayItem.width : 0, overlayItem ? overlayItem.height : 0),
        Qt.rect(0, 0, 0, 0), triggerRect)
    readonly property Item panel: panel
    // Off: taps reach the trigger itself and the panel does not open from it.
    property bool triggerEnabled: true
    property string accessibleName
    property string accessibleDescription
    property int accessibleRole: Accessible.Button
    // What assistive technology calls the open panel.
    property string panelName: accessibleName

    Accessible.ignored: accessibleName.length === 0
    Accessible.role: accessibleRole
    Accessible.name: accessibleName
    Accessible.description: accessibleDescription
    Accessible.focusable: triggerEnabled && accessibleName.length > 0
    Accessible.onPressAction: if (triggerEnabled) controller.toggle()
    activeFocusOnTab: Accessible.focusable
    Keys.onReturnPressed: if (triggerEnabled) controller.toggle()
    Keys.onSpacePressed: if (triggerEnabled) controller.toggle()

    implicitWidth: triggerHolder.childrenRect.width
    implicitHeight: triggerHolder.childrenRect.height

    function measure() {
        const p = root.mapToItem(null, 0, 0)
        triggerRect = Qt.rect(p.x, p.y, root.width, root.height)
    }

    PopoverController {
        id: controller
        duration: 200
        onAboutToShow: root.measure()
    }

    Item { id: triggerHolder; anchors.fill: parent }
    FocusRing { }

    MouseArea {
        objectName: "popoverTrigger"
        anchors.fill: parent
        enabled: root.triggerEnabled
        cursorShape: Qt.PointingHandCursor
        onClicked: controller.toggle()
    }

    Popup {
        id: popup
        objectName: "popoverLayer"
        parent: root.overlayItem
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: false
        dim: false
        focus: true
        closePolicy: Popup.NoAutoClose
        visible: controller.present
        background: null
        onOpened: panel.forceActiveFocus()
        enter: null
        exit: null

        contentItem: Item {
            // The full-window layer: a tap anywhere outside the panel closes it, and while
            // the closing motion runs it keeps taps from reaching the page.
            MouseArea {
                objectName: "popoverBarrier"
                anchors.fill: parent
                onPressed: controller.close()
            }

            FocusScope {
                id: panel
                objectName: "popoverPanel"
                x: root.placement.x
                y: root.placement.y
                width: root.placement.width
                height: root.placement.height
                focus: true
                Accessible.role: Accessible.Dialog
                Accessible.name: root.panelName
                Keys.onEscapePressed: (event) => { controller.close(); event.accepted = true }

                readonly property real eased: PopoverLayout.easeOutCubic(controller.progress)
                opacity: 1 - (1 - controller.progress) * (1 - controller.progress)
                transform: Scale {
                    origin.x: root.placement.originX
                    origin.y: root.placement.originY
                    xScale: 0.8 + 0.2 * panel.eased
                    yScale: xScale
                }

                // Taps on the panel stay there.
                MouseArea { anchors.fill: card }

                PopoverCard {
                    id: card
                    width: parent.width
                    height: Math.min(parent.height, contentLoader.implicitHeight)
                    color: Theme.colors.surface
                    radius: 12
                    elevation: 8

                    Loader {
                        id: contentLoader
                        width: card.width
                        height: card.height
                        focus: true
                        active: controller.present
                        sourceComponent: root.popoverContent
                        // Content that declares `popoverController` is handed the controller.
                        onLoaded: if ("popoverController" in item) item.popoverController = controller
                    }
                }
            }
        }
    }
}
