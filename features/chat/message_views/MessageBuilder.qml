import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// One album or single-message item of the timeline as its view: the per-kind message view
// inside the row shell, or the bare line of an action notice. Kinds whose own views come
// later show as text bubbles of their caption or file name. A tap on a picture, video or
// album cell asks for the media viewer through openMedia.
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
    // The media viewer of \a eventIds, opened at \a eventId; \a selectOnly to change the
    // selection of an album's events.
    signal openMedia(var eventIds, string eventId, bool selectOnly)

    readonly property bool ownMediaView: ["image", "sticker", "album", "video", "audio", "file", "contactCard",
                                          "location"].indexOf(viewKind) >= 0

    readonly property string viewKind: message.viewKind
    //! The message's bubble (the per-kind view), once built; none for an action notice.
    readonly property Item bubble: loader.item && loader.item.view ? loader.item.view : null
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
                readonly property var mediaViews: ({ image: imageView, sticker: stickerView, album: albumView,
                                                     video: videoView, audio: audioView, file: fileView,
                                                     contactCard: contactView, location: locationView })
                sourceComponent: root.ownMediaView ? mediaViews[root.viewKind]
                                 : root.viewKind === "encrypted" ? encrypted : text
                readonly property real windowHeight: root.Window.window ? root.Window.window.height : 900
                opacity: root.message.pending && root.message.isMedia && !root.ownMediaView ? 0.6 : 1
                MediaUploadProgress {
                    visible: root.message.pending && root.message.isMedia && !root.ownMediaView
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
                    id: imageView
                    ImageMessage {
                        message: root.message
                        chatWindow: root.chatWindow
                        windowHeight: view.windowHeight
                        uploadProgress: root.uploadProgress
                        onOpenMedia: (ids, id, selectOnly) => root.openMedia(ids, id, selectOnly)
                    }
                }
                Component {
                    id: stickerView
                    StickerMessage { message: root.message; chatWindow: root.chatWindow }
                }
                Component {
                    id: albumView
                    AlbumMessage {
                        message: root.message
                        chatWindow: root.chatWindow
                        onOpenMedia: (ids, id, selectOnly) => root.openMedia(ids, id, selectOnly)
                    }
                }
                Component {
                    id: videoView
                    VideoMessage {
                        message: root.message
                        chatWindow: root.chatWindow
                        windowHeight: view.windowHeight
                        uploadProgress: root.uploadProgress
                        onOpenMedia: (ids, id, selectOnly) => root.openMedia(ids, id, selectOnly)
                    }
                }
                Component {
                    id: audioView
                    AudioMessage {
                        message: root.message
                        availableWidth: view.available
                        screenWidth: root.screenWidth
                        uploadProgress: root.uploadProgress
                    }
                }
                Component {
                    id: fileView
                    FileMessage {
                        message: root.message
                        chatWindow: root.chatWindow
                        screenWidth: root.screenWidth
                        availableWidth: view.available
                        uploadProgress: root.uploadProgress
                    }
                }
                Component {
                    id: contactView
                    ContactCardMessage { message: root.message; screenWidth: root.screenWidth; availableWidth: view.available }
                }
                Component {
                    id: locationView
                    LocationMessage { message: root.message; screenWidth: root.screenWidth; availableWidth: view.available }
                }
                Component {
                    id: encrypted
                    EncryptedMessage { message: root.message; screenWidth: root.screenWidth }
                }
            }
        }
    }
}
