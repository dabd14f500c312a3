import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// A reviewed record's send control: with no chat open beside the assistant, a button that
// opens the share picker at it; with a chat open, a menu that names the chat and sends the
// record into it, opens it there to edit first (the assistant's sheet goes first, so the
// chat shows), or picks another chat. Drafts have none.
Item {
    id: sendControl

    required property var record
    //! What holds the record: a results card or a matches page.
    property var card: null
    property var send: null
    //! The share picker (a ShareToChat) the control opens at itself; null: no picker.
    property var picker: null
    property var t: function (key) { return key }

    readonly property bool offered: !!send && record.reviewed
    readonly property bool hasOpenChat: offered && send.openChatName.length > 0
    objectName: offered ? "recordSendButton" : ""
    implicitWidth: offered ? 32 : 0
    implicitHeight: offered ? 32 : 0
    visible: offered

    function share() {
        if (!sendControl.picker)
            return
        const shared = sendControl.send.pickerShare(sendControl.card, sendControl.record.uid)
        if (shared.text === undefined)
            return
        const laidOut = sendControl.width > 0 && sendControl.height > 0
        sendControl.picker.show(laidOut ? sendControl : null, shared.files, shared.text, shared.analytics)
    }

    AppIconButton {
        objectName: "recordSendPicker"
        anchors.centerIn: parent
        visible: !sendControl.hasOpenChat
        icon: "send"
        buttonSize: 32
        tooltip: sendControl.t("varnel.search.send")
        color: Theme.colors.onSurfaceVariant
        pressHandler: function () { sendControl.share() }
    }
    AppPopupMenu {
        objectName: "recordSendMenu"
        anchors.centerIn: parent
        visible: sendControl.hasOpenChat
        width: 32
        height: 32
        tooltip: sendControl.t("varnel.search.send")
        minWidth: 220
        backgroundColor: Theme.colors.surfaceContainerHigh
        entries: [
            AppPopupMenuCustom { component: chatHeader },
            AppPopupMenuItem {
                text: sendControl.t("varnel.search.send")
                leadingIcon: "send"
                iconSize: 16
                startInset: 28
                pressHandler: function () { sendControl.send.send(sendControl.card, sendControl.record.uid) }
            },
            AppPopupMenuItem {
                text: sendControl.t("varnel.search.edit_and_send")
                leadingIcon: "edit"
                iconSize: 16
                startInset: 28
                pressHandler: function () {
                    sendControl.SheetScrollScope.hideEnclosing()
                    sendControl.send.editAndSend(sendControl.card, sendControl.record.uid)
                }
            },
            AppPopupMenuDivider {},
            AppPopupMenuItem {
                text: sendControl.t("varnel.search.send_to_another")
                leadingIcon: "forward"
                iconSize: 16
                pressHandler: function () { sendControl.share() }
            }
        ]
        AppIcon {
            anchors.centerIn: parent
            name: "send"
            size: 20
            color: Theme.colors.onSurfaceVariant
        }
    }
    Component {
        id: chatHeader
        RowLayout {
            objectName: "recordSendChatHeader"
            spacing: 8
            readonly property var chat: sendControl.send ? sendControl.send.openChat : null
            Item { Layout.preferredWidth: 4 }
            AppAvatar {
                objectName: "recordSendChatAvatar"
                size: 16
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                name: parent.chat ? parent.chat.text : ""
                imageUrl: parent.chat ? parent.chat.avatarUrl : ""
                imageHeaders: parent.chat ? parent.chat.avatarHeaders : ({})
                backgroundColor: Formats.nameColor(parent.chat ? parent.chat.avatarSeed : "")
                foregroundColor: Formats.nameForeground(parent.chat ? parent.chat.avatarSeed : "")
            }
            AppText {
                objectName: "recordSendChat"
                Layout.fillWidth: true
                Layout.rightMargin: 12
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: sendControl.send ? sendControl.send.openChatName : ""
                textStyle: Theme.typography.bodyMedium
                color: Theme.colors.onSurfaceVariant
            }
        }
    }
}
