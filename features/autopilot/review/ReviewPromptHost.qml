import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// Shows the confirmations and decline reason pickers that `prompts` is asked for, while
// this view is there; dropping it dismisses whatever it still shows.
Item {
    id: root

    property var prompts: null
    property var host: null
    function t(key) { return root.host ? root.host.t(key) : key }

    // The prompts this view is attached to; it follows `prompts`.
    property var attachedTo: null
    function follow() {
        if (root.attachedTo === root.prompts)
            return
        if (root.attached())
            root.attachedTo.detach()
        root.attachedTo = root.prompts
        if (root.attachedTo)
            root.attachedTo.attach()
    }
    onPromptsChanged: follow()
    Component.onCompleted: follow()
    // The window's root outlives the program's prompts at exit: they are gone by then.
    function attached() { return !!root.attachedTo && typeof root.attachedTo.detach === "function" }
    Component.onDestruction: {
        if (root.attached())
            root.attachedTo.detach()
        root.attachedTo = null
    }

    Connections {
        target: root.prompts
        function onConfirmRequested(id, title, message, confirmLabel, cancelLabel, destructive, hasAction) {
            if (!root.prompts.claim(id))
                return
            const dialog = confirmComponent.createObject(root.overlay(), {
                promptId: id, title: title, message: message, confirmButtonText: confirmLabel,
                cancelButtonText: cancelLabel, isDestructive: destructive, disableAllButtonsWhileLoading: true,
                confirmAction: hasAction ? function () {
                    return new Promise(function (resolve, reject) {
                        dialog.pendingResolve = resolve
                        dialog.pendingReject = reject
                        root.prompts.runConfirmAction(id)
                    })
                } : null
            })
            dialog.open()
        }
        function onConfirmActionEnded(id, failed) {
            const dialog = root.openDialogs[id]
            if (!dialog || !dialog.pendingResolve)
                return
            // A failed action has told the user itself; the question closes either way.
            dialog.pendingResolve()
        }
        function onReasonRequested(id, anchor, hasAnchor) {
            if (!root.prompts.claim(id))
                return
            const overlay = root.overlay()
            const place = root.prompts.placeFor(anchor, hasAnchor, overlay.width, overlay.height)
            const picker = reasonComponent.createObject(overlay, { promptId: id, place: place })
            picker.open()
        }
        function onDropped(id) {
            const dialog = root.openDialogs[id]
            if (dialog)
                dialog.close()
        }
    }
    property var openDialogs: ({})
    // The window's overlay, where the questions show whatever size this view has. Asked
    // of the view itself: inside the handlers above the attached property would belong to
    // the Connections object, which has no window.
    function overlay() { return root.Overlay.overlay ? root.Overlay.overlay : root }

    Component {
        id: confirmComponent
        AppConfirmationDialog {
            id: dialog
            objectName: "reviewConfirmation"
            property int promptId: 0
            property var pendingResolve: null
            property var pendingReject: null
            property bool done: false
            Component.onCompleted: root.openDialogs[promptId] = dialog
            onAnswered: function (answer) {
                if (done)
                    return
                done = true
                delete root.openDialogs[promptId]
                if (root.prompts)
                    root.prompts.answerConfirm(promptId, answer === true)
                dialog.destroy(1000)
            }
        }
    }

    Component {
        id: reasonComponent
        DeclineReasonPicker {
            id: picker
            host: root.host
            property int promptId: 0
            property var place: ({})
            property bool done: false
            Component.onCompleted: root.openDialogs[promptId] = picker
            x: place.fills ? 0 : place.x
            y: place.fills ? 0 : (place.upwards ? place.y - height : place.y)
            function answer(dismissed, reason) {
                if (done)
                    return
                done = true
                delete root.openDialogs[promptId]
                if (root.prompts)
                    root.prompts.answerReason(promptId, dismissed, reason)
                close()
                picker.destroy(1000)
            }
            onChosen: function (reason) { answer(false, reason) }
            onClosed: answer(true, "")
        }
    }
}
