import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant

// A reviewed record's send control: with a chat open beside the assistant, a menu that
// names the chat and sends the record into it. Drafts have none. In the assistant's sheet
// the sheet goes first, so the chat shows.
Item {
    id: sendControl

    required property var record
    //! What holds the record: a results card or a matches page.
    property var card: null
    property var send: null
    property var t: function (key) { return key }

    readonly property bool offered: !!send && record.reviewed && send.openChatName.length > 0
    objectName: offered ? "recordSendButton" : ""
    implicitWidth: offered ? 32 : 0
    implicitHeight: offered ? 32 : 0
    visible: offered
    AppPopupMenu {
        anchors.centerIn: parent
        tooltip: sendControl.t("varnel.search.send")
        minWidth: 220
        backgroundColor: Theme.colors.surfaceContainerHigh
        entries: [
            AppPopupMenuCustom { component: chatHeader },
            AppPopupMenuItem {
                text: sendControl.t("varnel.search.send")
                leadingIcon: "send"
                pressHandler: function () {
                    sendControl.SheetScrollScope.hideEnclosing()
                    sendControl.send.send(sendControl.card, sendControl.record.uid)
                }
            }
        ]
        AppIcon {
            name: "send"
            size: 20
            color: Theme.colors.onSurfaceVariant
        }
    }
    Component {
        id: chatHeader
        AppText {
            objectName: "recordSendChat"
            leftPadding: 12
            rightPadding: 12
            topPadding: 4
            bottomPadding: 4
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            text: sendControl.send ? sendControl.send.openChatName : ""
            textStyle: Theme.typography.bodyMedium
            color: Theme.colors.onSurfaceVariant
        }
    }
}
