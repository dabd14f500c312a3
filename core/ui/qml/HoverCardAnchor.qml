import QtQuick
import QtQuick.Controls
import Pellum.Ui

// Opens a card of details beside or below its content while the pointer rests on it.
// `card` is built with a `handle` property (this anchor's state) through which its content
// may pin the card: `handle.setPinned(true)`.
Item {
    id: root

    default property alias content: holder.data
    property Component card: null
    property int placement: HoverCardLayout.Below
    property real cardWidth: 300
    property real cardMaxHeight: 420
    property real cardPadding: 0
    property alias pinOnTap: cardState.pinOnTap
    property alias openDelay: cardState.openDelay
    property alias closeDelay: cardState.closeDelay
    readonly property alias hoverState: cardState
    readonly property alias popup: popup
    property rect anchorRect: Qt.rect(0, 0, 0, 0)
    // What assistive technology calls the anchor; its press opens the card and pins it, as
    // no pointer rests on it there.
    property string accessibleName: qsTr("Show details")

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.pressed: cardState.shown
    Accessible.onPressAction: openPinned()

    // A second press closes the pinned card again.
    function openPinned() {
        if (cardState.shown && cardState.pinned) {
            cardState.close()
            return
        }
        cardState.show()
        if (cardState.shown)
            cardState.setPinned(true)
    }

    function measure() {
        const overlay = Overlay.overlay
        if (root.width <= 0 && root.height <= 0)
            return
        const p = overlay ? root.mapToItem(overlay, 0, 0) : root.mapToItem(null, 0, 0)
        anchorRect = Qt.rect(p.x, p.y, root.width, root.height)
    }

    HoverCardState {
        id: cardState
        onAboutToShow: root.measure()
        onShownChanged: shown ? popup.open() : popup.close()
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    HoverHandler {
        id: anchorHover
        onHoveredChanged: hovered ? cardState.anchorEntered() : cardState.anchorExited()
    }

    TapHandler {
        target: null
        gesturePolicy: TapHandler.DragThreshold
        onPressedChanged: if (pressed) cardState.anchorPressed()
        onTapped: cardState.anchorTapped()
    }

    Popup {
        id: popup
        objectName: "hoverCard"
        readonly property Item overlayItem: Overlay.overlay
        readonly property point spot: HoverCardLayout.position(
            Qt.size(overlayItem ? overlayItem.width : 0, overlayItem ? overlayItem.height : 0),
            Qt.size(width, height), root.anchorRect, root.placement,
            root.LayoutMirroring.enabled || Qt.application.layoutDirection === Qt.RightToLeft)
        // The popup is a child of the anchor, so its place is relative to the anchor.
        x: spot.x - root.anchorRect.x
        y: spot.y - root.anchorRect.y
        width: root.cardWidth
        height: Math.min(cardBody.implicitHeight,
                         HoverCardLayout.cardHeightLimit(overlayItem ? overlayItem.height : 0, root.cardMaxHeight))
        padding: 0
        modal: false
        focus: false
        // The anchor is the popup's parent: a press on either is not a press outside.
        closePolicy: cardState.pinned ? (Popup.CloseOnPressOutside | Popup.CloseOnPressOutsideParent) : Popup.NoAutoClose
        transformOrigin: Popup.Top
        onClosed: if (cardState.shown) cardState.outsidePressed()

        enter: Transition {
            NumberAnimation { property: "t"; target: motion; from: 0; to: 1; duration: 140; easing.type: Easing.OutCubic }
        }
        exit: null

        QtObject {
            id: motion
            property real t: 1
        }
        opacity: motion.t
        scale: 0.96 + 0.04 * motion.t

        background: Item {
            SmoothRect {
                id: surface
                anchors.fill: parent
                radius: 16
                smoothing: 0.6
                color: Theme.colors.surfaceContainer
                borderColor: Qt.rgba(Theme.colors.outlineVariant.r, Theme.colors.outlineVariant.g, Theme.colors.outlineVariant.b, 0.6)
                borderWidth: 0.5
                // Without shaders (the software scene graph) the layer would draw nothing.
                layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
                layer.effect: AppDropShadow {
                    color: Qt.rgba(Theme.colors.shadow.r, Theme.colors.shadow.g, Theme.colors.shadow.b, 0.3)
                    verticalOffset: 3
                    radius: 8
                    samples: 17
                    transparentBorder: true
                }
            }
        }

        contentItem: Flickable {
            id: cardBody
            objectName: "hoverCardBody"
            // A pinned card is a panel one works in; an unpinned one only tells.
            Accessible.role: cardState.pinned ? Accessible.Dialog : Accessible.ToolTip
            Accessible.name: root.accessibleName
            clip: true
            implicitHeight: cardContent.implicitHeight + 2 * root.cardPadding
            contentHeight: implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height

            HoverHandler {
                onHoveredChanged: hovered ? cardState.cardEntered() : cardState.cardExited()
            }

            Loader {
                id: cardContent
                x: root.cardPadding
                y: root.cardPadding
                width: root.cardWidth - 2 * root.cardPadding
                active: popup.visible
                sourceComponent: root.card
                onLoaded: if (item && item.hasOwnProperty("handle")) item.handle = cardState
            }
        }
    }
}
