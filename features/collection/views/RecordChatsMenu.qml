import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Collection

// The menu of one message of a record's chats: the attach entries (a disabled one shows
// why nothing fits), copy and go to message. A popover at the pointer on wide screens, a
// bottom sheet on the narrow shell.
Item {
    id: root

    property bool narrow: Responsive.isMobile
    signal chosen(string action, string fieldUid)

    property var entries: []

    //! Shows \a entries at \a globalPosition.
    function show(entries, globalPosition) {
        root.entries = entries
        if (root.narrow) {
            sheet.open()
            return
        }
        const overlay = Overlay.overlay
        const p = overlay ? overlay.mapFromGlobal(globalPosition.x, globalPosition.y) : globalPosition
        const w = popover.width
        const h = popover.height
        popover.x = Math.max(8, Math.min(p.x, (overlay ? overlay.width : 1000) - w - 8))
        popover.y = Math.max(8, Math.min(p.y, (overlay ? overlay.height : 800) - h - 8))
        popover.open()
    }
    function close() {
        popover.close()
        sheet.close()
    }

    Component {
        id: entryRow
        Item {
            id: entry
            property var modelData: ({})
            readonly property bool disabled: (modelData.disabledReason || "").length > 0
            implicitWidth: label.implicitWidth + 16 + 12 + 32
            implicitHeight: Math.max(label.implicitHeight, 16) + 24
            opacity: disabled ? 0.4 : 1
            objectName: "recordChatsMenuEntry_" + modelData.action
            Rectangle {
                anchors.fill: parent
                color: hover.hovered && !entry.disabled ? Theme.colors.surfaceContainerHighest : "transparent"
            }
            AppIcon {
                id: icon
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                name: entry.modelData.icon
                size: 16
                color: Theme.colors.onSurface
            }
            AppText {
                id: label
                anchors.left: icon.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: entry.modelData.label
                elide: Text.ElideRight
            }
            HoverHandler { id: hover; cursorShape: entry.disabled ? Qt.ForbiddenCursor : Qt.PointingHandCursor }
            TapHandler {
                onTapped: {
                    if (entry.disabled) {
                        tip.visible = true
                        return
                    }
                    root.close()
                    root.chosen(entry.modelData.action, entry.modelData.fieldUid || "")
                }
            }
            ToolTip {
                id: tip
                visible: entry.disabled && hover.hovered
                text: entry.modelData.disabledReason || ""
            }
        }
    }

    Popup {
        id: popover
        objectName: "recordChatsMenuPopover"
        parent: Overlay.overlay
        modal: false
        focus: true
        padding: 0
        topPadding: 8
        bottomPadding: 8
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        width: Math.max(180, Math.min(280, column.widest))
        background: Rectangle {
            radius: 16
            color: Theme.colors.surfaceContainer
            border.width: 1
            border.color: Theme.colors.outlineVariant
        }
        contentItem: Column {
            id: column
            readonly property real widest: {
                let w = 0
                for (let i = 0; i < children.length; ++i)
                    w = Math.max(w, children[i].implicitWidth || 0)
                return w
            }
            Repeater {
                model: root.entries
                delegate: Loader {
                    required property var modelData
                    width: popover.width
                    sourceComponent: entryRow
                    onLoaded: item.modelData = modelData
                }
            }
        }
    }

    AppModalBottomSheet {
        id: sheet
        objectName: "recordChatsMenuSheet"
        backgroundColor: Theme.colors.surfaceContainer
        Column {
            width: sheet.width
            topPadding: 8
            bottomPadding: 8 + 16
            Repeater {
                model: root.entries
                delegate: Loader {
                    required property var modelData
                    width: sheet.width
                    sourceComponent: entryRow
                    onLoaded: item.modelData = modelData
                }
            }
        }
    }
}
