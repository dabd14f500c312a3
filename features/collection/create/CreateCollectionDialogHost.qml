import QtQuick
import Pellum.Features.Collection

// Opens the create-collection dialog whenever the collection screens' host asks for it
// (the list, its empty view, the sidebar), one at a time.
Item {
    id: root

    property var host: null
    property var open: null

    // Read from its file the first time it is asked for, so that the program's start-up
    // reads none of the form's tree.
    property Component _dialog: null
    Connections {
        target: root.host
        function onCreateFormRequested(entryPoint) {
            if (root.open)
                return
            if (!root._dialog)
                root._dialog = Qt.createComponent("qrc:/qt/qml/Pellum/Features/Collection/CreateCollectionForm.qml",
                                                  Component.PreferSynchronous, root)
            const form = root._dialog.createObject(root, { host: root.host, entryPoint: entryPoint })
            if (!form) {
                console.warn(root._dialog.errorString())
                return
            }
            root.open = form
            form.finished.connect(function () {
                if (root.open === form)
                    root.open = null
                Qt.callLater(function () { form.destroy() })
            })
            form.open()
        }
    }
}
