import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pellum.Ui
import Pellum.Features.Chat

// The actions on one chat message: a popover at the pointer (or under the calling view)
// on wide windows, a bottom sheet led by the quick reaction bar on phone-sized ones.
//   show(caller, eventIds, eventId, onSelect, globalPosition)
// caller is the view the menu is opened from: once it is gone, a choice does nothing.
// eventIds are what forward and the assistant act on; globalPosition (screen coordinates)
// is optional. False when the message allows nothing and nothing opened.
Item {
    id: root
    objectName: "messageActionsMenu"

    //! The chat window (ChatWindowState) the message belongs to.
    property var chatWindow: null
    //! The app shell, whose assistant panel "ask the assistant" opens; none elsewhere.
    property var shell: null
    //! The forward menu (ForwardMessageMenu) of the chat window.
    property var forwardMenu: null
    readonly property bool phoneSized: Responsive.isMobile
    readonly property alias controller: controller
    readonly property bool isOpen: menuPopover.isOpen || sheet.visible
    readonly property color menuBackground: Theme.colors.surfaceContainer.valid ? Theme.colors.surfaceContainer
                                                                                 : Theme.colors.surface

    readonly property Item overlayItem: Overlay.overlay
    property Item caller: null
    property var onSelect: null
    property var anchorDistances: null
    property point anchorInWindow

    function show(callerItem, eventIds, eventId, onSelect, globalPosition) {
        if (!controller.open(root.chatWindow, callerItem, eventIds, eventId, root.phoneSized, root.shell))
            return false
        root.caller = callerItem
        root.onSelect = onSelect
        const overlay = root.overlayItem
        const laidOut = overlay && overlay.width > 0 && overlay.height > 0
        let pointer = undefined
        if (laidOut && globalPosition !== undefined && globalPosition !== null)
            pointer = overlay.mapFromGlobal(globalPosition.x, globalPosition.y)
        const box = laidOut && callerItem && callerItem.width > 0 && callerItem.height > 0
                    ? callerItem.mapToItem(overlay, 0, 0, callerItem.width, callerItem.height) : Qt.rect(0, 0, 0, 0)
        root.anchorDistances = controller.anchorDistances(pointer, box,
                                                          laidOut ? Qt.size(overlay.width, overlay.height) : Qt.size(0, 0),
                                                          Qt.size(Screen.width, Screen.height))
        root.anchorInWindow = laidOut ? overlay.mapToItem(null, root.anchorDistances.left, root.anchorDistances.top)
                                      : Qt.point(root.anchorDistances.left, root.anchorDistances.top)
        if (root.phoneSized) {
            sheet.open()
        } else {
            menuPopover.position = root.anchorDistances
            menuPopover.open().then(action => { if (action !== undefined) controller.perform(action) })
        }
        return true
    }

    MessageActionsController {
        id: controller
        onSnackbarWanted: (text, error) => error ? Snackbars.showError(text) : Snackbars.showSuccess(text)
        onReactionPopoverWanted: {
            reactionPopover.eventId = controller.eventId
            reactionPopover.openAt(root.overlayItem, Qt.point(root.anchorDistances.left, root.anchorDistances.top))
        }
        onInfoWanted: eventId => {
            const window = root.Window.window
            const at = window ? Qt.point(window.x + root.anchorInWindow.x, window.y + root.anchorInWindow.y) : undefined
            MessageInfoScreen.open(root, controller.roomId, eventId, at)
        }
        onDeleteConfirmationWanted: confirmComponent.createObject(root).open()
        onForwardWanted: eventIds => { if (root.forwardMenu) root.forwardMenu.openFor(root.anchorInWindow, eventIds) }
        onSelectWanted: { if (typeof root.onSelect === "function") root.onSelect() }
    }

    AppPopover {
        id: menuPopover
        objectName: "messageMenuPopover"
        maxHeight: 420
        elevation: 3
        radius: 16
        backgroundColor: root.menuBackground
        contentComponent: Component {
            Flickable {
                id: list
                property var popover
                implicitWidth: Math.max(200, rows.implicitWidth)
                implicitHeight: rows.implicitHeight
                height: Math.min(implicitHeight, 420)
                contentHeight: rows.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: rows
                    width: list.width
                    topPadding: 8
                    bottomPadding: 8
                    Repeater {
                        model: controller.entries
                        delegate: MenuRow {
                            required property var modelData
                            entry: modelData
                            width: rows.width
                            onTap: action => { if (list.popover) list.popover.done(action) }
                        }
                    }
                }
            }
        }
    }

    AppModalBottomSheet {
        id: sheet
        objectName: "messageMenuSheet"
        backgroundColor: root.menuBackground
        maximumHeight: (parent ? parent.height : 0) * 0.7
        property string chosenAction
        property string chosenEmoji
        onAboutToShow: { chosenAction = ""; chosenEmoji = "" }
        // The choice is acted on once the sheet has gone.
        onClosed: {
            if (chosenEmoji !== "")
                controller.react(chosenEmoji)
            else if (chosenAction !== "")
                controller.perform(chosenAction)
        }
        Column {
            width: sheet.width
            Loader {
                active: controller.canReact
                visible: active
                width: parent.width
                sourceComponent: MessageReactionBar {
                    width: parent ? parent.width : 0
                    ownKeys: controller.ownReactionKeys
                    emojiSize: 24
                    insetStart: 12
                    insetTop: 12
                    insetEnd: 12
                    insetBottom: 4
                    maxWidth: Math.max(0, width - 12 - 36 - 12)
                    onSelected: emoji => { sheet.chosenEmoji = emoji; sheet.close() }
                }
            }
            Flickable {
                width: parent.width
                height: Math.min(contentHeight, Math.max(0, sheet.maximumHeight - y))
                contentHeight: sheetRows.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: sheetRows
                    width: parent.width
                    topPadding: 4
                    bottomPadding: 8
                    Repeater {
                        model: controller.entries
                        delegate: MenuRow {
                            required property var modelData
                            entry: modelData
                            width: sheetRows.width
                            onTap: action => { sheet.chosenAction = action; sheet.close() }
                        }
                    }
                }
            }
        }
    }

    MessageReactionPopover {
        id: reactionPopover
        chatWindow: root.chatWindow
        ownKeys: controller.ownReactionKeys
        onChosen: emoji => controller.react(emoji)
    }

    // Made for each question: an answered dialog does not answer again.
    Component {
        id: confirmComponent
        AppConfirmationDialog {
            id: confirm
            objectName: "deleteMessageDialog"
            parent: Overlay.overlay
            title: ChatTexts.t("chat.delete_message.title")
            message: ChatTexts.t("chat.delete_message.message")
            confirmButtonText: ChatTexts.t("chat.delete_message.confirm")
            cancelButtonText: ChatTexts.t("common.cancel")
            isDestructive: true
            icon: "delete"
            disableAllButtonsWhileLoading: true
            // Never rejects: a failure is kept and told once the dialog has closed.
            confirmAction: function () {
                return new Promise(function (resolve) {
                    function done() {
                        controller.deleteFinished.disconnect(done)
                        resolve()
                    }
                    controller.deleteFinished.connect(done)
                    controller.confirmDelete()
                })
            }
            onClosed: {
                controller.deleteDialogClosed()
                confirm.destroy()
            }
        }
    }
}
