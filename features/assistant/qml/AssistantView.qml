import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// The assistant screen's transcript: user bubbles with their attached messages and chats,
// replies growing as they stream, step lines, folded thoughts and answers under question
// cards, and at its end the footer: the send-error block, then what the assistant is doing
// (the activity line while a turn runs, the waiting question card with the line that it
// waits, or idle its suggested next steps, the disclaimer and the rating of the last
// answer). It scrolls under the screen's header (`topInset`)
// and its input box (`bottomReserve`), where the screen's cutout layer fades it. Each card
// kind is a view of its own over the host's state of that kind.
Item {
    id: root

    property var host: null
    //! Room kept free above the first row and below the footer.
    property real topInset: 0
    property real bottomReserve: 0
    //! The widest a row gets; wider lists centre their rows.
    property real maxRowWidth: Number.POSITIVE_INFINITY
    //! The pill that points to the waiting question's card, given by the screen.
    property var questionPointer: null
    //! The screen's detail panes, where results cards open their records and matches.
    property var details: null
    readonly property alias list: transcript

    objectName: "assistantView"
    readonly property bool running: !!host && host.running
    readonly property bool hasCard: !!host && !!host.question.card.kind
    readonly property bool hasSendError: !!host && host.sendError.length > 0
    //! A turn runs or a question waits: the fill's card goes beneath the footer's content.
    readonly property bool busy: running || hasCard

    // A new question's card shows at the end of the transcript, unless an action's row is
    // held in view.
    onHasCardChanged: if (hasCard && anchor.state === "idle") Qt.callLater(root.revealEnd)

    // Holds the newest exchange in view after each user action, until the user scrolls.
    readonly property alias anchor: anchor
    VarnelTranscriptAnchor {
        id: anchor
        list: transcript
        topInset: root.topInset + Theme.spaceS
        bottomInset: root.bottomReserve
    }
    Connections {
        target: root.host
        function onUserActed() { anchor.act() }
        function onChanged() {
            if (root.host.conversationId !== root.shownConversation) {
                root.shownConversation = root.host.conversationId
                anchor.reset()
            }
        }
    }
    property string shownConversation: host ? host.conversationId : ""

    // A record sent from a results card tells how it went.
    Connections {
        target: root.host ? root.host.recordSend : null
        function onFinished(message, ok) {
            if (ok)
                Snackbars.showSuccess(message)
            else
                Snackbars.showError(message)
        }
    }

    //! Jumps to the footer (a new user turn, the screen's first frame).
    function revealEnd() { anchor.revealEnd() }

    // The transcript.
    AppListView {
        id: transcript
        objectName: "assistantTranscript"
        anchors.fill: parent
        Accessible.role: Accessible.List
        Accessible.name: root.host ? root.host.transcript.t("a11y.conversation") : ""
        spacing: Theme.spaceS
        // Rows and the footer keep to the widest row, centred.
        readonly property real sideMargin: Math.max(Theme.spaceM, (width - root.maxRowWidth) / 2)
        leftMargin: sideMargin
        rightMargin: sideMargin
        // The list only scrolls up and down: its content starts at its left margin, also
        // once the margin changed with the width.
        onSideMarginChanged: contentX = -sideMargin
        topMargin: root.topInset + Theme.spaceS
        // Room below the end for a held row to rest at its place when little follows it;
        // the room the input box covers is the footer's own, so the list's end is the
        // footer's last line above the box. Set, not bound: a new margin can move the list
        // back within its bounds, which builds rows and changes the content height the
        // margin is made from. A change while the margin is being set is taken up right
        // after.
        bottomMargin: 0
        property bool settingFloor: false
        function updateFloor() {
            if (settingFloor) {
                Qt.callLater(updateFloor)
                return
            }
            settingFloor = true
            bottomMargin = Math.max(0, anchor.floorOffset + height - contentHeight - topMargin)
            settingFloor = false
        }
        Component.onCompleted: updateFloor()
        onTopMarginChanged: updateFloor()
        Connections {
            target: anchor
            function onFloorOffsetChanged() { transcript.updateFloor() }
        }
        model: root.host ? root.host.transcript.model : null
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        // While no row is held, the newest rows stay in view as they come.
        readonly property bool following: anchor.state === "idle"
        onCountChanged: if (following) Qt.callLater(root.revealEnd)
        // A user who scrolled away during a reply is left where they read.
        onContentHeightChanged: {
            updateFloor()
            if (following && atYEnd)
                Qt.callLater(root.revealEnd)
        }
        // The footer growing (the error block, a card) keeps the newest row in view.
        onHeightChanged: {
            updateFloor()
            if (following && (root.running || root.hasCard || root.hasSendError))
                Qt.callLater(root.revealEnd)
        }

        delegate: AssistantTranscriptRow {
            transcript: root.host ? root.host.transcript : null
            planCards: root.host ? root.host.planCards : null
            setupSteps: root.host ? root.host.setupSteps : null
            anchorPicker: function (item) { setupPicker.anchorItem = item }
            recordSend: root.host ? root.host.recordSend : null
            panes: root.details
            texts: root.host
            runCards: root.host
            transcriptAnchor: root.anchor
        }

        // The footer: the fill, the send error, and what the assistant is doing.
        footer: ColumnLayout {
            width: transcript.width - transcript.leftMargin - transcript.rightMargin
            spacing: 0
            Item { Layout.preferredHeight: Theme.spaceS }

            // The conversation's fill, above the rest while nothing runs or waits.
            VarnelFillProgress {
                Layout.fillWidth: true
                placed: !root.busy
                fill: root.host ? root.host.fillProgress : null
            }

            // The send-error block: fixed words; the failure's own text goes to the log.
            ColumnLayout {
                objectName: "assistantErrorBar"
                Layout.fillWidth: true
                Layout.bottomMargin: Theme.spaceM
                visible: root.hasSendError
                spacing: Theme.spaceS
                RowLayout {
                    spacing: Theme.spaceS
                    AppIcon {
                        name: "error_outline"
                        size: 18
                        color: Theme.colors.error
                    }
                    AppText {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: root.host ? root.host.t("varnel.send_error.title") : ""
                        textStyle: Theme.typography.bodyMediumEmphasized
                        color: Theme.colors.error
                    }
                }
                AppText {
                    objectName: "assistantErrorText"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: root.host ? root.host.t("varnel.send_error.hint") : ""
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                }
                RowLayout {
                    Layout.topMargin: Theme.spaceXS
                    spacing: Theme.spaceS
                    AppButton {
                        objectName: "assistantErrorRetry"
                        type: AppButton.Outlined
                        text: root.host ? root.host.t("varnel.send_error.retry") : ""
                        pressHandler: function () { root.host.retry() }
                    }
                    AppButton {
                        objectName: "assistantErrorDismiss"
                        type: AppButton.Text
                        text: root.host ? root.host.t("varnel.send_error.dismiss") : ""
                        pressHandler: function () { root.host.dismissError() }
                    }
                }
            }

            // What the assistant is doing: the running turn, the waiting question, or idle.
            VarnelAgentFooter {
                id: agentFooter
                Layout.fillWidth: true
                host: root.host
                questionPointer: root.questionPointer
            }

            // The conversation's fill, beneath the running turn or the waiting question.
            VarnelFillProgress {
                Layout.fillWidth: true
                placed: root.busy
                beneath: true
                fill: root.host ? root.host.fillProgress : null
            }

            // Under the input box: a list at its end shows the footer's last line above it.
            Item {
                objectName: "assistantFooterReserve"
                Layout.preferredHeight: root.bottomReserve + Theme.spaceL
            }
        }
    }

    // The chat picker of a set-up card's picked or excluded chats, at the chip it opened from.
    VarnelChatPickerPopover {
        id: setupPicker
        objectName: "assistantSetupChatPicker"
        anchors.fill: parent
        z: 10
        texts: root.host
        picker: root.host ? root.host.setupSteps.chatPicker : null
    }
}
