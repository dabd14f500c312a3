import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The composer at the bottom of a chat window: the read-only notice when the user's level
// is below the room's message level, else the rows (edit, reply and link strip, tiles,
// and the input row or the voice row). Its height animates as rows come and go.
Item {
    id: root

    required property ChatComposerHost host
    readonly property ChatComposerController controller: host.controller
    readonly property real contentHeight: (host.writable ? body.implicitHeight : notice.implicitHeight)
        + 2 * ComposerMetrics.margin
    signal jumpRequested(string eventId)

    objectName: "composer"
    implicitHeight: contentHeight
    Behavior on implicitHeight { NumberAnimation { duration: ComposerMetrics.resize; easing.type: Easing.OutCubic } }
    clip: true

    AppText {
        id: notice
        objectName: "composerReadOnly"
        visible: !root.host.writable
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: ComposerMetrics.margin
        leftPadding: 12
        rightPadding: 12
        topPadding: 4
        bottomPadding: 4
        horizontalAlignment: Text.AlignHCenter
        text: ChatTexts.t("chat.input.read_only")
        textStyle: Theme.typography.bodySmall
        color: Qt.rgba(Theme.colors.onSurfaceVariant.r, Theme.colors.onSurfaceVariant.g, Theme.colors.onSurfaceVariant.b, 0.6)
    }

    ColumnLayout {
        id: body
        visible: root.host.writable && root.controller !== null
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: ComposerMetrics.margin
        spacing: 0

        // Mention suggestions on phone-sized windows; wider ones show them in a pop-up at the "@".
        Loader {
            objectName: "mobileMentionRow"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            active: Responsive.isMobile && root.controller !== null && root.controller.hasMentionQuery
            sourceComponent: ChatMentionList {
                controller: root.controller
                query: root.controller ? root.controller.mentionQuery : ""
            }
        }
        ComposerReplyAndLinkRow {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            controller: root.controller
            onJumpRequested: id => root.jumpRequested(id)
        }
        ComposerAttachmentsRow {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            controller: root.controller
        }
        // The input row and the voice row cross-fade over 180 ms.
        Item {
            Layout.fillWidth: true
            implicitHeight: root.controller && root.controller.voiceActive ? voiceRow.implicitHeight : inputRow.implicitHeight
            ComposerInputRow {
                id: inputRow
                objectName: "composer_input"
                width: parent.width
                anchors.bottom: parent.bottom
                host: root.host
                opacity: root.controller && root.controller.voiceActive ? 0 : 1
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 180 } }
            }
            Loader {
                id: voiceRow
                objectName: "composer_voice"
                width: parent.width
                anchors.bottom: parent.bottom
                active: root.controller !== null && root.controller.voiceActive
                opacity: active ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 180 } }
                sourceComponent: ComposerVoiceRow { controller: root.controller }
            }
        }
    }
}
