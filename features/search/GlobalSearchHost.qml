import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Search

// Shows the global search whenever the opener asks: a dialog of at most 560 by 560 over a
// 40 % barrier, or, on a phone-sized window, a full page with a back button. Closing it
// (or opening a result) tells the opener.
Item {
    id: root
    objectName: "globalSearchHost"
    anchors.fill: parent

    property var opener: null
    property var shown: null
    readonly property bool mobile: Responsive.isMobile

    Component {
        id: dialogForm
        Popup {
            id: dialog
            objectName: "globalSearchDialog"
            property string scope: "all"
            parent: Overlay.overlay
            modal: true
            focus: true
            padding: 0
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            width: Math.min(560, (parent ? parent.width : 560) - 48)
            height: Math.min(560, (parent ? parent.height : 560) - 48)
            x: parent ? (parent.width - width) / 2 : 0
            y: parent ? (parent.height - height) / 2 : 0
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }
            background: Rectangle {
                radius: 16
                color: Theme.colors.surface
                border.width: 1
                border.color: Theme.colors.outlineVariant
            }
            contentItem: GlobalSearch {
                initialScope: dialog.scope
                showClose: true
                showScopes: true
                onCloseRequested: dialog.close()
            }
            onClosed: root.finish(dialog)
        }
    }
    Component {
        id: pageForm
        Popup {
            id: page
            objectName: "globalSearchPage"
            property string scope: "all"
            property bool locked: false
            parent: Overlay.overlay
            modal: true
            focus: true
            padding: 0
            closePolicy: Popup.CloseOnEscape
            x: 0
            y: 0
            width: parent ? parent.width : 0
            height: parent ? parent.height : 0
            background: Rectangle { color: Theme.colors.surface }
            contentItem: GlobalSearch {
                initialScope: page.scope
                showBack: true
                showScopes: !page.locked
                onCloseRequested: page.close()
            }
            onClosed: root.finish(page)
        }
    }

    function finish(form) {
        if (root.shown === form)
            root.shown = null
        Qt.callLater(function () { form.destroy() })
        if (root.opener)
            root.opener.closed()
    }

    Connections {
        target: root.opener
        function onOpenRequested(scope, lockedOnMobile) {
            const mobile = root.mobile
            const form = (mobile ? pageForm : dialogForm).createObject(root, mobile
                ? { scope: scope, locked: lockedOnMobile } : { scope: scope })
            if (!form) {
                root.opener.closed()
                return
            }
            root.shown = form
            form.open()
        }
    }
}
