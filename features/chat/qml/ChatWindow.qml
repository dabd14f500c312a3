import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// One open chat room: the app bar, the message list, the composer or the selection bar
// (cross-faded, their height measured for the list's bottom space), the jump-to-latest
// button and the error card when opening failed.
Item {
    id: root

    property string roomId
    property string initialEventId
    property bool asPage: false
    property string sharedText
    //! Stored-file maps that come into the composer with the shared text.
    property var sharedFiles: []
    property var shell: null
    signal back()
    // A message asked for its actions (a right click or the hover strip's more button).
    signal messageMenuRequested(var message, point globalPosition)

    readonly property ChatWindowState state: windowState

    //! Opens the actions of the message \a eventId (\a eventIds: its item's events) anchored
    //! under \a anchor, the view it is opened from; \a onSelect runs for the select row.
    //! False when the message allows nothing.
    function openMessageActions(anchor, eventIds, eventId, onSelect) {
        return actionsMenu.show(anchor, eventIds, eventId, onSelect, undefined)
    }
    property real bottomInset: bottomBar.height

    ChatWindowState {
        id: windowState
        roomId: root.roomId
        initialEventId: root.initialEventId
        onForwardFinished: (key, ok) => ok ? Snackbars.showSuccess(ChatTexts.t(key)) : Snackbars.showError(ChatTexts.t(key))
        onMessageInfoRequested: eventId => MessageInfoScreen.open(root, root.roomId, eventId)
        // The events are attached already; the assistant's panel opens unless it shows.
        onAskAssistantRequested: {
            if (root.shell && !root.shell.aiVisible)
                root.shell.toggleAi("ask_ai_message")
        }
        onMediaReplyRequested: target => composerHost.setReply(target)
        onMediaViewerRequested: (viewer, video, actions) => {
            // Made under the composer's scope, so that the actions menu opened in it replies
            // and edits through the room's composer.
            const shown = mediaViewer.createObject(windowContent, { viewer: viewer, video: video, actions: actions,
                                                                    shell: root.shell, chatWindow: windowState })
            shown.moreActionsRequested.connect((anchor, eventId) => {
                root.openMessageActions(anchor, [eventId], eventId, () => shown.toggleGridSelection(eventId))
            })
            shown.closed.connect(() => {
                messages.covered = false
                shown.destroy()
            })
            messages.covered = true
            shown.open()
        }
    }
    Component {
        id: mediaViewer
        MediaViewer {}
    }
    ForwardMessageMenu {
        id: forwardMenu
        windowState: windowState
    }
    // The room's composer state: made when the room opens, its draft written when it closes.
    ChatComposerHost {
        id: composerHost
        roomId: root.roomId
        contextSource: windowState
    }
    // The text and the files come with one navigation; they are put into the composer once
    // both are set, after the bindings of that navigation have run.
    function applyShared() {
        if (sharedText.length > 0 || (sharedFiles && sharedFiles.length > 0))
            composerHost.applyShare(sharedText, sharedFiles || [])
    }
    onSharedTextChanged: Qt.callLater(applyShared)
    onSharedFilesChanged: Qt.callLater(applyShared)

    AppInfoCard {
        objectName: "chatErrorCard"
        visible: windowState.hasLoadError
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        y: windowState.hasRoom ? appBar.height + 8 : 12
        z: 3
        tone: "warning"
        title: qsTr("The chat could not be opened")
        description: qsTr("Try again later.")
    }

    // The message views inside reach the room's composer through the scope.
    ChatComposerScope {
        id: windowContent
        anchors.fill: parent
        visible: windowState.hasRoom
        controller: composerHost.controller

        TapHandler { onTapped: root.forceActiveFocus() }

        // The header before the messages, so that Tab reads it first; drawn over them.
        ChatWindowAppBar {
            id: appBar
            z: 1
            anchors.top: parent.top
            width: parent.width
            state: windowState
            asPage: root.asPage
            shell: root.shell
            onBack: root.back()
        }

        ChatMessagesList {
            id: messages
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            state: windowState
            bottomInset: root.bottomInset
            // A swiped row becomes the composer's reply.
            onReplyRequested: target => composerHost.setReply(target)
            onMessageMenuRequested: (message, position, view) => {
                root.messageMenuRequested(message, position)
                actionsMenu.show(view, message.eventIds, message.eventId,
                                 () => windowState.toggleSelection(message.eventId), position)
            }
        }

        // The actions of a message: its right-click menu, the hover strip's more button and
        // openMessageActions() (the media viewer's more button).
        MessageActionsMenu {
            id: actionsMenu
            chatWindow: windowState
            shell: root.shell
            forwardMenu: forwardMenu
        }

        Item {
            id: bottomBar
            anchors.bottom: parent.bottom
            width: parent.width
            height: windowState.selectedCount > 0 ? selectionBar.implicitHeight : composer.implicitHeight
            Behavior on height { NumberAnimation { duration: 200 } }
            Composer {
                id: composer
                host: composerHost
                anchors.bottom: parent.bottom
                width: parent.width
                opacity: windowState.selectedCount > 0 ? 0 : 1
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
            ChatSelectionBar {
                id: selectionBar
                objectName: "chatSelectionBar"
                anchors.bottom: parent.bottom
                width: parent.width
                state: windowState
                opacity: windowState.selectedCount > 0 ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
                onReplyRequested: target => composerHost.setReply(target)
                onForwardRequested: anchor => forwardMenu.open(anchor)
            }
        }

        AppIconButton {
            label: ChatTexts.t("a11y.jump_to_latest")
            objectName: "jumpToLatest"
            visible: windowState.showJumpToLatest
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: root.bottomInset + 12
            icon: "arrow_down"
            filled: true
            buttonSize: 32
            backgroundColor: Theme.colors.surfaceContainerLow
            color: Theme.colors.onSurfaceVariant
            pressHandler: function () { windowState.jumpToLatest() }
            Rectangle {
                objectName: "jumpBadge"
                visible: windowState.newMessageCount > 0
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: -6
                radius: height / 2
                height: 16
                width: Math.max(16, badgeText.implicitWidth + 8)
                color: Theme.colors.tertiary
                AppText {
                    id: badgeText
                    anchors.centerIn: parent
                    text: windowState.newMessageCount >= 0 ? windowState.badge() : ""
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    color: Theme.colors.onPrimary
                }
            }
        }
    }

    // Files dragged from the desktop over the chat land in the composer.
    ChatDropTarget {
        anchors.fill: parent
        visible: windowState.hasRoom
        controller: composerHost.controller
        child: windowContent
    }
}
