import QtQuick
import QtQuick.Controls
import Pellum.Ui

// A confirmation question in the application's own look: a centred card on wide windows,
// a card rising from the bottom edge on narrow ones. `confirmAction` (a function that may
// return a promise) runs on the confirming button; the question closes only when it
// succeeded. `answered` carries true (confirmed), false (cancelled) or null (dismissed).
Popup {
    id: root

    property string title
    property string confirmButtonText
    property string message
    property Component messageWidget: null
    property string cancelButtonText
    property string icon
    property bool isDestructive: false
    property var confirmAction: null
    property bool disableAllButtonsWhileLoading: false
    // Shown when `confirmAction` fails; the failure's own text only goes to the log.
    property string failureText: "Something went wrong. Please try again."
    property bool narrow: Responsive.isMobile

    property bool isLoading: false
    property bool hasAnswered: false
    // Counts the openings, so that a confirm action of an earlier opening that ends late
    // answers nothing in a later one.
    property int opening: 0
    // How far the narrow card has been dragged down, in pixels.
    property real dragOffset: 0
    // A drag down closes the narrow card once it has moved more than half of its height,
    // or when it is let go while moving down faster than this (pixels per second).
    readonly property real dismissVelocity: 700
    readonly property color accent: isDestructive ? Theme.colors.error : Theme.colors.primary

    signal answered(var answer)

    function finish(answer) {
        if (hasAnswered)
            return
        hasAnswered = true
        answered(answer)
        close()
    }
    function releaseDrag(velocity) {
        if (dragOffset > height / 2 || velocity > dismissVelocity)
            close()
        else
            dragOffset = 0
    }
    function confirm() {
        if (isLoading)
            return
        if (typeof confirmAction !== "function") {
            finish(true)
            return
        }
        isLoading = true
        const opening = root.opening
        const failed = function (error) {
            if (root.hasAnswered || opening !== root.opening)
                return
            root.isLoading = false
            UiErrors.reportUnhandled("AppConfirmationDialog", error === undefined ? "" : error)
            Snackbars.showError(root.failureText)
        }
        let result
        try {
            result = confirmAction()
        } catch (error) {
            failed(error)
            return
        }
        if (result && typeof result.then === "function")
            result.then(function () {
                if (opening !== root.opening)
                    return
                root.isLoading = false
                root.finish(true)
            }, failed)
        else {
            isLoading = false
            finish(true)
        }
    }

    modal: true
    dim: true
    focus: true
    padding: narrow ? 16 : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: narrow ? (parent ? parent.width : 360) : Math.max(320, Math.min(400, card.implicitWidth))
    x: parent ? (narrow ? 0 : (parent.width - width) / 2) : 0
    y: parent ? (narrow ? parent.height - height : (parent.height - height) / 2) : 0
    onAboutToShow: {
        opening += 1
        hasAnswered = false
        isLoading = false
        dragOffset = 0
    }
    onClosed: finish(null)

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, root.narrow ? 0.3 : 0.4) }
    background: Item {}
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }

    contentItem: Rectangle {
        id: card
        objectName: "confirmationCard"
        implicitWidth: 400
        implicitHeight: column.implicitHeight + 24
        radius: root.narrow ? Theme.radiusL : Theme.radiusXXL
        color: Theme.colors.surface
        Accessible.role: Accessible.Dialog
        Accessible.name: root.title
        Accessible.description: root.messageWidget === null ? root.message : ""
        // The card follows the drag inside the popup: a popup moved past the window's edge
        // would be squeezed to fit instead.
        transform: Translate { y: root.dragOffset }

        DragHandler {
            id: dismissDrag
            objectName: "dismissDrag"
            enabled: root.narrow
            target: null
            xAxis.enabled: false
            // The speed of the last move: the release itself reports none.
            property real lastVelocity: 0
            onTranslationChanged: {
                if (!active)
                    return
                root.dragOffset = Math.max(0, translation.y)
                lastVelocity = centroid.velocity.y
            }
            onActiveChanged: {
                if (active)
                    lastVelocity = 0
                else
                    root.releaseDrag(lastVelocity)
            }
        }

        Column {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 0

            Item {
                visible: root.icon.length > 0
                width: parent.width
                height: visible ? 64 + (root.narrow ? 8 : 24) : 0
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 64; height: 64; radius: 32
                    color: Theme.withAlpha(root.accent, 26)
                    AppIcon { anchors.centerIn: parent; name: root.icon; size: 32; color: root.accent }
                }
            }
            AppText {
                objectName: "confirmationTitle"
                width: parent.width
                text: root.title
                textStyle: Theme.typography.titleMedium
                weight: 600
                color: root.isDestructive ? Theme.colors.error : Theme.colors.onSurface
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 8 }
            Loader {
                width: parent.width
                active: root.messageWidget !== null
                sourceComponent: root.messageWidget
            }
            AppText {
                objectName: "confirmationMessage"
                visible: root.messageWidget === null && root.message.length > 0
                width: parent.width
                text: root.message
                textStyle: Theme.typography.bodyMedium
                color: Theme.withAlpha(Theme.colors.onSurface, 204)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: root.messageWidget !== null || root.message.length > 0 ? 12 : 0 }
            AppButton {
                objectName: "confirmButton"
                width: parent.width
                text: root.confirmButtonText
                type: AppButton.Primary
                buttonColor: root.isDestructive ? AppButton.ColorError : AppButton.ColorPrimary
                isLoading: root.isLoading
                pressHandler: function () { root.confirm() }
            }
            Item { width: 1; height: root.cancelButtonText.length > 0 ? (root.narrow ? 12 : 8) : 0 }
            AppButton {
                objectName: "cancelButton"
                visible: root.cancelButtonText.length > 0
                width: parent.width
                text: root.cancelButtonText
                type: AppButton.Outlined
                pressHandler: root.disableAllButtonsWhileLoading && root.isLoading ? null
                                                                                   : function () { root.finish(false) }
            }
        }
    }
}
