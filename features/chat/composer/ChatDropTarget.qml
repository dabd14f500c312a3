import QtQuick
import Pellum.Features.Chat

// Files dragged from the desktop onto a chat window land in its composer: while they are
// over the window a veil covers it, and a drop hands the local files, in the order the
// platform gives them, to the room's controller (which ignores them during a voice note).
// Always enabled; movements inside change nothing.
Item {
    id: root

    property ChatComposerController controller: null
    //! The chat window's content the veil covers.
    property Item child: null
    property bool dragging: false

    objectName: "chatDropTarget"

    DropArea {
        objectName: "chatDropArea"
        anchors.fill: parent
        onEntered: drag => {
            root.dragging = drag.hasUrls
            if (drag.hasUrls)
                drag.accept(Qt.CopyAction)
        }
        onExited: root.dragging = false
        onDropped: drop => {
            root.dragging = false
            if (!drop.hasUrls)
                return
            drop.accept(Qt.CopyAction)
            if (root.controller)
                root.controller.addDroppedUrls(drop.urls)
        }
    }

    Loader {
        anchors.fill: parent
        active: root.dragging
        sourceComponent: DropOverlay { source: root.child }
    }
}
