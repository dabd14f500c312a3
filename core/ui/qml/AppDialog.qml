pragma Singleton
import QtQuick
import Pellum.Ui

// Asks questions: `showConfirmationDialog(context, options)` returns a promise of true,
// false or null. `options` holds the properties of AppConfirmationDialog.
QtObject {
    // Loaded on first use: a type of the module inlined here would make the singleton
    // depend on half the module.
    property Component confirmationComponent: null

    function showConfirmationDialog(context, options) {
        if (!confirmationComponent)
            confirmationComponent = Qt.createComponent("AppConfirmationDialog.qml")
        return new Promise(function (resolve) {
            // The topmost item: the question belongs to the window, not to the asking view.
            let host = context
            while (host && host.parent)
                host = host.parent
            const dialog = confirmationComponent.createObject(host, options || {})
            dialog.answered.connect(function (answer) {
                resolve(answer)
                Qt.callLater(function () { dialog.destroy() })
            })
            dialog.open()
        })
    }
}
