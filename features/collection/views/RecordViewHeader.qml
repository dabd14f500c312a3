import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat
import Pellum.Features.Collection

// The record view's header: close or back, the full-width toggle, the sync indicator, the
// assistant's ask button when the host allows it, and the share and more menus that the
// record's review state allows.
RowLayout {
    id: root

    required property var viewState
    property bool compact: false
    property bool showBack: false
    property bool fullWidth: false
    property bool hasFullWidthToggle: false
    property bool showAsk: false
    //! Whether the assistant is shown; the ask button is absent meanwhile.
    property bool assistantShown: false

    signal closeRequested()
    signal toggleFullWidth()
    signal deleteAsked()

    // Opens the share sheet with the record's text and files; nothing when both are empty.
    function sendToChat() {
        if (!root.viewState.canSendToChat())
            return
        const laidOut = shareIcon.width > 0 && shareIcon.height > 0
        shareToChat.show(laidOut ? shareIcon : null, root.viewState.shareFiles(), root.viewState.shareText(),
                         root.viewState.sendContext())
    }

    spacing: Theme.spaceXS

    AppIconButton {
        label: root.viewState.t(root.showBack || root.compact || root.fullWidth ? "common.back" : "common.close")
        objectName: "recordViewLeading"
        icon: root.showBack || root.compact || root.fullWidth ? "arrow_back" : "close"
        pressHandler: function () { root.closeRequested() }
    }
    AppIconButton {
        label: root.viewState.t(root.fullWidth ? "a11y.collapse" : "a11y.expand")
        objectName: "recordViewFullWidth"
        visible: !root.compact && root.hasFullWidthToggle
        icon: root.fullWidth ? "close_fullscreen" : "open_in_full"
        pressHandler: function () { root.toggleFullWidth() }
    }
    Item { Layout.fillWidth: true }

    Item {
        objectName: "recordSyncIndicator"
        implicitWidth: syncing.visible ? 14 : offline.visible ? offline.implicitWidth : 0
        implicitHeight: offline.implicitHeight
        Spinner {
            id: syncing
            anchors.centerIn: parent
            width: 14
            height: 14
            strokeWidth: 1.5
            visible: root.viewState.syncStatus === RecordSyncStatus.syncing
        }
        AppPopoverButton {
            id: offline
            anchors.centerIn: parent
            visible: root.viewState.syncStatus === RecordSyncStatus.offline
            anchor: "over"
            tooltip: root.viewState.t("collections.record_not_synced")
            AppIcon { name: "cloud_off"; size: 18; color: Theme.colors.onSurfaceVariant }
            contentComponent: Component {
                Column {
                    padding: Theme.spaceM
                    spacing: Theme.spaceS
                    AppText {
                        width: 240
                        wrapMode: Text.Wrap
                        text: root.viewState.t("collections.record_not_synced")
                    }
                    AppButton {
                        objectName: "recordSyncRetry"
                        type: AppButton.Text
                        text: root.viewState.t("common.retry")
                        pressHandler: function () {
                            offline.popover.dismiss()
                            root.viewState.retrySync()
                        }
                    }
                }
            }
        }
    }

    AskAssistantButton {
        objectName: "recordAskAssistant"
        visible: root.showAsk && !root.assistantShown
        host: root.viewState.scope ? root.viewState.scope.host : null
        source: "record_header"
    }

    AppPopupMenu {
        id: shareMenu
        objectName: "recordShareMenu"
        visible: root.viewState.mode.showShare
        implicitWidth: shareIcon.implicitWidth
        implicitHeight: shareIcon.implicitHeight
        minWidth: 160
        tooltip: root.viewState.t("common.share")
        entries: [
            AppPopupMenuItem {
                text: root.viewState.t("collections.settings_menu.share_menu.copy_record")
                leadingIcon: "content_copy"
                pressHandler: function () { shareMenu.close(); root.viewState.copy() }
            },
            AppPopupMenuItem {
                objectName: "recordSendToChat"
                text: root.viewState.t("collections.settings_menu.share_menu.send_to_chat")
                leadingIcon: "send"
                pressHandler: function () { shareMenu.close(); root.sendToChat() }
            }
        ]
        // The menu is the control: one node to read.
        AppIconButton { id: shareIcon; icon: "share"; label: root.viewState.t("common.share"); Accessible.ignored: true }
    }
    // The share sheet of send to chat, anchored at the share button.
    ShareToChat {
        id: shareToChat
        objectName: "recordShareToChat"
        Layout.maximumWidth: 0
    }
    AppPopupMenu {
        id: moreMenu
        objectName: "recordMoreMenu"
        visible: root.viewState.mode.showDelete
        tooltip: root.viewState.t("a11y.more_actions")
        implicitWidth: moreIcon.implicitWidth
        implicitHeight: moreIcon.implicitHeight
        minWidth: 160
        entries: [
            AppPopupMenuItem {
                text: root.viewState.t("collections.settings_menu.delete_record")
                leadingIcon: "delete"
                textColor: Theme.colors.error
                pressHandler: function () { moreMenu.close(); root.deleteAsked() }
            }
        ]
        AppIconButton { id: moreIcon; icon: "more_vert"; label: root.viewState.t("a11y.more_actions"); Accessible.ignored: true }
    }
}
