import QtQuick
import Pellum.Features.Collection

// Opens the create-collection dialog whenever the collection screens' host asks for it
// (the list, its empty view, the sidebar), one at a time.
Item {
    id: root

    property var host: null
    property var open: null

    Component {
        id: dialog
        CreateCollectionForm {}
    }
    Connections {
        target: root.host
        function onCreateFormRequested(entryPoint) {
            if (root.open)
                return
            const form = dialog.createObject(root, { host: root.host, entryPoint: entryPoint })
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
