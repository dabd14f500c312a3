import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// One album or single-message item of the timeline as its view: the per-kind message view
// inside the row shell, or the bare line of an action notice. Kinds whose own views come
// later show as text bubbles of their caption or file name.
Item {
    id: root

    required property var message
    property bool scrolling: false
    property real screenWidth: 1000
    // The composer's upload progress (message key -> fraction), when there is a composer.
    property var uploadProgress: null
    // The chat window (ChatWindowState) the item is shown in; none elsewhere.
    property var chatWindow: null

    signal toggleSelection(string eventId)
    signal reply(var message)
    signal menuRequested(var message, point globalPosition)

    readonly property string viewKind: message.viewKind
    implicitHeight: (loader.item ? loader.item.implicitHeight : 0) + (footline.item ? footline.item.implicitHeight : 0)

    Loader {
        id: loader
        width: root.width
        sourceComponent: root.viewKind === "actionNotice" ? notice : row
    }

    // Under own messages: the send state and, under the newest, who has seen it.
    Loader {
        id: footline
        y: loader.item ? loader.item.implicitHeight : 0
        width: root.width - 8
        active: root.viewKind !== "actionNotice" && root.message.isOwn
        sourceComponent: MessageFootline { message: root.message; chatWindow: root.chatWindow }
    }

    Component {
        id: notice
        ActionNoticeMessage { width: root.width; content: root.message.content }
    }

    Component {
        id: row
        MessageRowShell {
            id: shell
            width: root.width
            message: root.message
            scrolling: root.scrolling
            chatWindow: root.chatWindow
            onToggleSelection: root.toggleSelection(root.message.eventId)
            onCheckboxToggled: value => {
                if ((value === true) !== root.message.isSelected)
                    root.toggleSelection(root.message.eventId)
            }
            onReply: root.reply(root.message)
            onMenuRequested: position => root.menuRequested(root.message, position)

            Loader {
                id: view
                objectName: "messageView_" + root.viewKind
                readonly property real available: shell.width - 44 - 40
                sourceComponent: root.viewKind === "encrypted" ? encrypted : text
                opacity: root.message.pending && root.message.isMedia ? 0.6 : 1
                MediaUploadProgress {
                    visible: root.message.pending && root.message.isMedia
                    anchors.centerIn: parent
                    progressKey: root.message.progressKey
                    overlay: true
                    uploadProgress: root.uploadProgress
                }
                Component {
                    id: text
                    TextMessage {
                        message: root.message
                        content: root.viewKind === "text" ? root.message.content : root.message.mediaLabel
                        richBody: root.viewKind === "text" && root.message.hasFormattedBody
                        availableWidth: view.available
                        screenWidth: root.screenWidth
                        chatWindow: root.chatWindow
                    }
                }
                Component {
                    id: encrypted
                    EncryptedMessage { message: root.message; screenWidth: root.screenWidth }
                }
            }
        }
    }
}
