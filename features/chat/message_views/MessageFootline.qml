import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The line under an own message that tells how far it got: sending, the bridge's sending
// line, failed with a retry link, and under the newest own message sent, delivered, the
// seen time (direct chats) or the readers' avatars (groups). Other users' messages have
// none. Every entry sits at the end of the row with 4 above it.
Item {
    id: root
    objectName: "messageFootline"

    required property var message
    // The chat window (ChatWindowState); none outside one.
    property var chatWindow: null
    property var textColor: undefined

    readonly property bool isNewestOwn: chatWindow !== null && chatWindow.newestOwnEventId === message.eventId
    readonly property var seenBy: chatWindow ? chatWindow.seenBy : []
    readonly property string seenAtText: chatWindow ? chatWindow.seenAtText : ""
    readonly property string entry: message.footlineEntry(isNewestOwn, seenAtText !== "", seenBy.length)
    readonly property color lineColor: textColor !== undefined ? textColor : Theme.colors.onSurfaceVariant

    visible: entry !== "none" && (entry !== "bridging" || bridging.shows !== "nothing")
    implicitHeight: visible ? 4 + content.implicitHeight : 0
    implicitWidth: content.implicitWidth

    BridgingLineState {
        id: bridging
        // Only a bridging message runs the timer; its time is read once per message.
        serverTime: root.entry === "bridging" ? root.message.serverTime : new Date(NaN)
    }

    component Line: AppText {
        textStyle: Theme.typography.labelSmall
        font.weight: Font.Light
        color: root.lineColor
    }

    Loader {
        id: content
        anchors.right: parent.right
        y: 4
        sourceComponent: {
            switch (root.entry) {
            case "sending": return sendingLine
            case "bridging": return bridgingLine
            case "failed": return failedLine
            case "seenAt": return seenAtLine
            case "seenBy": return seenByRow
            case "delivered": return deliveredLine
            case "sent": return sentLine
            }
            return null
        }
    }

    Component { id: sendingLine; Line { objectName: "footlineText"; text: ChatTexts.t("chat.sending") } }
    Component { id: deliveredLine; Line { objectName: "footlineText"; text: ChatTexts.t("chat.delivered") } }
    Component { id: sentLine; Line { objectName: "footlineText"; text: ChatTexts.t("chat.sent") } }
    Component { id: seenAtLine; Line { objectName: "footlineText"; text: root.seenAtText } }
    Component {
        id: bridgingLine
        Line {
            objectName: "footlineText"
            visible: bridging.shows !== "nothing"
            text: bridging.shows === "inBackground" ? ChatTexts.t("chat.sending_in_background") : ChatTexts.t("chat.sending")
        }
    }
    Component {
        id: failedLine
        Line {
            objectName: "footlineRetry"
            text: ChatTexts.t("chat.failed") + " · " + ChatTexts.t("common.retry")
            color: Theme.colors.error
            TapHandler { onTapped: if (root.chatWindow) root.chatWindow.retrySend(root.message.eventId) }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
    Component {
        id: seenByRow
        // The readers' avatars, 18 px each, 12 px apart so that each overlaps the one before.
        RowLayout {
            objectName: "seenByRow"
            spacing: 4
            Line { text: ChatTexts.t("chat.seen_by") }
            Item {
                objectName: "seenByAvatars"
                implicitHeight: 18
                implicitWidth: root.seenBy.length > 0 ? (root.seenBy.length - 1) * 12 + 18 : 0
                Repeater {
                    model: root.seenBy
                    delegate: AppAvatar {
                        required property var modelData
                        required property int index
                        readonly property string seed: modelData.name !== "" ? modelData.name : modelData.userId
                        x: index * 12
                        size: 18
                        name: modelData.name !== "" ? modelData.name.toUpperCase() : "?"
                        imageUrl: modelData.avatarUrl || ""
                        imageHeaders: modelData.avatarHeaders || ({})
                        backgroundColor: Formats.nameColor(seed)
                        foregroundColor: Formats.nameForeground(seed)
                        borderColor: Theme.colors.surface
                        borderWidth: 1
                    }
                }
            }
            TapHandler { onTapped: if (root.chatWindow) root.chatWindow.openMessageInfo(root.message.eventId) }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
}
