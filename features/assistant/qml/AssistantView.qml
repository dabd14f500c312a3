import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The plain assistant view: the transcript (user bubbles with their attached messages and
// chats, replies growing as they stream, step lines, folded thoughts, answers under
// question cards), the activity line while a turn runs, the waiting question card, the
// send-error bar and the input with Send, or Stop while a turn runs. It is shown in the
// shell's assistant panel and on the assistant's own page. Each card kind is a view of
// its own over the host's state of that kind.
Item {
    id: root

    property var host: null
    //! The shell, whose page the assistant is told about while this view shows.
    property var shell: null
    //! Set in the panel: the close button hides the panel.
    property var closeHandler: null
    //! The autopilot's host, whose status pill the header shows.
    property var autopilotHost: null
    //! Set in the sheet over a page: an in-app link hides the sheet before it moves.
    property bool inSheet: false

    objectName: "assistantView"
    readonly property bool running: !!host && host.running
    readonly property bool hasCard: !!host && !!host.question.card.kind

    // A new question's card shows at the end of the transcript.
    onHasCardChanged: if (hasCard) Qt.callLater(transcript.positionViewAtEnd)

    Component.onCompleted: if (host) host.viewMounted(true)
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
    Component.onDestruction: if (host) host.viewMounted(false)

    // While this view shows, the assistant is told about the page beside it.
    readonly property string pageContext: shell ? shell.assistantContext : ""
    readonly property string pageLocation: shell ? shell.location : ""
    function feedPage() {
        if (root.host && root.shell && root.visible)
            root.host.setPage(root.pageContext, root.pageLocation)
    }
    onPageContextChanged: feedPage()
    onPageLocationChanged: feedPage()
    onVisibleChanged: feedPage()
    onShellChanged: feedPage()

    function send() {
        if (!root.host || root.running)
            return
        root.host.send(input.text)
        input.text = ""
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spaceM
            spacing: Theme.spaceS
            AppText {
                Layout.fillWidth: true
                text: root.host ? root.host.t("nav.ai") : ""
                textStyle: Theme.typography.titleMedium
            }
            AutopilotStatus {
                objectName: "assistantAutopilotStatus"
                visible: !!root.autopilotHost
                host: root.autopilotHost
                staysVisible: true
                pillHeight: 28
            }
            AppIconButton {
                objectName: "assistantNewChat"
                icon: "add_comment"
                label: root.host ? root.host.t("chat.new_chat") : ""
                pressHandler: function () { root.host.newChat() }
            }
            AppIconButton {
                objectName: "assistantClose"
                visible: root.closeHandler !== null
                icon: "close"
                label: root.host ? root.host.t("common.close") : ""
                pressHandler: function () { root.closeHandler() }
            }
        }

        // The transcript.
        ListView {
            id: transcript
            objectName: "assistantTranscript"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Theme.spaceS
            leftMargin: Theme.spaceM
            rightMargin: Theme.spaceM
            model: root.host ? root.host.transcript.model : null
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            onCountChanged: Qt.callLater(positionViewAtEnd)
            onContentHeightChanged: if (atYEnd || root.running) Qt.callLater(positionViewAtEnd)
            // The error bar taking room under the list keeps the newest row in view.
            onHeightChanged: if (root.running || root.hasCard || (!!root.host && root.host.sendError.length > 0))
                                 Qt.callLater(positionViewAtEnd)

            delegate: AssistantTranscriptRow {
                transcript: root.host ? root.host.transcript : null
                planCards: root.host ? root.host.planCards : null
                setup: root.host ? root.host.setup : null
                recordSend: root.host ? root.host.recordSend : null
                inSheet: root.inSheet
            }

            // The waiting question's card, at the end of the transcript.
            footer: Item {
                width: transcript.width - transcript.leftMargin - transcript.rightMargin
                height: root.hasCard ? questionBar.implicitHeight + 2 * Theme.spaceS : 0
                VarnelQuestionBar {
                    id: questionBar
                    y: Theme.spaceS
                    width: parent.width
                    question: root.host ? root.host.question : null
                    pointer: questionPointer.tracker
                }
            }

            // The empty conversation.
            AppText {
                objectName: "assistantEmpty"
                anchors.centerIn: parent
                width: parent.width - 2 * Theme.spaceL
                visible: !!root.host && root.host.empty && !root.running
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.host ? root.host.t("varnel.welcome.second") : ""
                textStyle: Theme.typography.titleMedium
                color: Theme.colors.onSurfaceVariant
            }
        }

        // The next steps suggested under the latest reply, while nothing runs or waits.
        AssistantSuggestions {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spaceM
            Layout.rightMargin: Theme.spaceM
            suggestions: root.host ? root.host.suggestions : null
            inSheet: root.inSheet
        }

        // The activity line of the running turn, with the work in progress folded under it.
        AssistantActivity {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spaceM
            Layout.rightMargin: Theme.spaceM
            visible: root.running
            activity: root.host ? root.host.activity : null
            t: function (key) { return root.host ? root.host.t(key) : key }
        }

        // The send-error bar.
        Rectangle {
            objectName: "assistantErrorBar"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spaceM
            Layout.rightMargin: Theme.spaceM
            visible: !!root.host && root.host.sendError.length > 0
            color: Theme.colors.errorContainer
            radius: Theme.radiusS
            implicitHeight: errorContent.implicitHeight + 2 * Theme.spaceS
            ColumnLayout {
                id: errorContent
                anchors.fill: parent
                anchors.margins: Theme.spaceS
                spacing: Theme.spaceXS
                AppText {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: root.host ? root.host.t("varnel.send_error.title") : ""
                    textStyle: Theme.typography.bodyMediumEmphasized
                    color: Theme.colors.error
                }
                TextEdit {
                    objectName: "assistantErrorText"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: root.host ? root.host.sendError : ""
                    font: Theme.typography.bodySmall.font
                    color: Theme.colors.onSurface
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "assistantErrorDismiss"
                        type: AppButton.Text
                        text: root.host ? root.host.t("varnel.send_error.dismiss") : ""
                        pressHandler: function () { root.host.dismissError() }
                    }
                    AppButton {
                        objectName: "assistantErrorRetry"
                        type: AppButton.Outlined
                        text: root.host ? root.host.t("varnel.send_error.retry") : ""
                        pressHandler: function () { root.host.retry() }
                    }
                }
            }
        }

        // Messages and chats attached to the next message.
        Flow {
            objectName: "assistantAttachments"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spaceM
            Layout.rightMargin: Theme.spaceM
            Layout.topMargin: Theme.spaceS
            spacing: Theme.spaceXS
            visible: !!root.host && (root.host.attached.length > 0 || root.host.contextChats.length > 0)
            Repeater {
                model: root.host ? root.host.attached : []
                AppChip {
                    required property string modelData
                    required property int index
                    label: modelData.length > 40 ? modelData.substring(0, 40) + "…" : modelData
                    type: "input"
                    showCheckmark: false
                    pressHandler: function () { root.host.removeAttached(index) }
                }
            }
            Repeater {
                model: root.host ? root.host.contextChats : []
                AppChip {
                    required property string modelData
                    label: modelData
                    showCheckmark: false
                }
            }
        }

        // The input.
        RowLayout {
            id: inputRow
            Layout.fillWidth: true
            Layout.margins: Theme.spaceM
            spacing: Theme.spaceS
            AppInputField {
                id: input
                objectName: "assistantInput"
                Layout.fillWidth: true
                maxLines: 5
                hintText: root.host ? root.host.inputHint : ""
                // The controller keeps what is typed: a new chat and the analytics read it.
                text: root.host ? root.host.inputText : ""
                onTextChanged: if (root.host) root.host.inputText = text
                onSubmitted: root.send()
            }
            AppButton {
                objectName: root.running ? "assistantStop" : "assistantSend"
                text: root.host ? root.host.t(root.running ? "varnel.input.stop" : "varnel.input.send") : ""
                type: root.running ? AppButton.Outlined : AppButton.Primary
                pressHandler: function () {
                    if (root.running)
                        root.host.stop()
                    else
                        root.send()
                }
            }
        }
    }

    // The pill that points to the waiting question's card while it is scrolled away,
    // centred above the input.
    VarnelQuestionPointer {
        id: questionPointer
        x: (root.width - width) / 2
        y: inputRow.y - height - Theme.spaceS
        question: root.host ? root.host.question : null
        view: transcript
        running: root.running
    }

    // The chat picker of an option that picks chats.
    AssistantChatPicker {
        anchors.fill: parent
        question: root.host ? root.host.question : null
    }

    // The consent to send chat content to the AI provider, asked before the first message.
    Rectangle {
        objectName: "assistantConsent"
        anchors.fill: parent
        visible: !!root.host && root.host.consentPending
        color: Qt.rgba(0, 0, 0, 0.32)
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 2 * Theme.spaceL, 420)
            implicitHeight: consentContent.implicitHeight + 2 * Theme.spaceL
            radius: Theme.radiusS
            color: Theme.colors.surface
            ColumnLayout {
                id: consentContent
                anchors.fill: parent
                anchors.margins: Theme.spaceL
                spacing: Theme.spaceM
                AppText {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: root.host ? root.host.t("varnel.ai_terms.title") : ""
                    textStyle: Theme.typography.titleMedium
                }
                AppText {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: root.host ? root.host.t("varnel.ai_terms.message") : ""
                    color: Theme.colors.onSurfaceVariant
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "assistantConsentCancel"
                        type: AppButton.Text
                        text: root.host ? root.host.t("varnel.ai_terms.cancel") : ""
                        pressHandler: function () { root.host.answerConsent(false) }
                    }
                    AppButton {
                        objectName: "assistantConsentConfirm"
                        text: root.host ? root.host.t("varnel.ai_terms.confirm") : ""
                        pressHandler: function () { root.host.answerConsent(true) }
                    }
                }
            }
        }
    }
}
