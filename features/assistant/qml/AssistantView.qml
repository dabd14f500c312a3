import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The plain assistant view: the transcript (user bubbles with their attached messages and
// chats, replies growing as they stream, step lines, folded thoughts, answers under
// question cards), the activity line while a turn runs, the waiting question card, the
// send-error bar and the input with Send, or Stop while a turn runs. It is shown in the
// shell's assistant panel and on the assistant's own page.
Item {
    id: root

    property var host: null
    //! The shell, whose page the assistant is told about while this view shows.
    property var shell: null
    //! Set in the panel: the close button hides the panel.
    property var closeHandler: null
    //! The autopilot's host, whose status pill the header shows.
    property var autopilotHost: null

    objectName: "assistantView"
    readonly property bool running: !!host && host.running
    readonly property bool hasCard: !!host && !!host.card.kind

    Component.onCompleted: if (host) host.viewMounted(true)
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
                pressHandler: function () { root.host.newChat() }
            }
            AppIconButton {
                objectName: "assistantClose"
                visible: root.closeHandler !== null
                icon: "close"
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
            model: root.host ? root.host.transcript : null
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            onCountChanged: Qt.callLater(positionViewAtEnd)
            onContentHeightChanged: if (atYEnd || root.running) Qt.callLater(positionViewAtEnd)
            // A card or the error bar taking room under the list keeps the newest row in view.
            onHeightChanged: if (root.running || root.hasCard || (!!root.host && root.host.sendError.length > 0))
                                 Qt.callLater(positionViewAtEnd)

            delegate: Loader {
                id: rowLoader
                required property string kind
                required property string text
                required property string itemId
                required property var lines
                required property var chats
                required property string answer
                required property bool expanded
                required property bool running
                required property var details
                required property string state
                width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
                sourceComponent: kind === "user" ? userBubble
                                 : kind === "text" ? replyText
                                 : kind === "error" ? inlineError
                                 : kind === "exchange" ? exchangeLine
                                 : kind === "edit" || kind === "plan" ? editCard
                                 : kind === "rating" ? ratingRow
                                 : foldable

                // The rows' forms, here so that they read this row's roles.
            Component {
                id: userBubble
                Item {
                    implicitHeight: bubble.height
                    Rectangle {
                        id: bubble
                        objectName: "assistantUserBubble"
                        anchors.right: parent.right
                        width: Math.min(parent.width * 0.85, bubbleContent.implicitWidth + 2 * Theme.spaceS)
                        height: bubbleContent.implicitHeight + 2 * Theme.spaceS
                        radius: Theme.radiusS
                        color: Theme.colors.primaryContainer
                        ColumnLayout {
                            id: bubbleContent
                            anchors.fill: parent
                            anchors.margins: Theme.spaceS
                            spacing: Theme.spaceXS
                            Repeater {
                                model: rowLoader.lines
                                Rectangle {
                                    required property string modelData
                                    objectName: "assistantAttachedMessage"
                                    Layout.fillWidth: true
                                    implicitWidth: attachedText.implicitWidth + Theme.spaceS
                                    implicitHeight: attachedText.implicitHeight + Theme.spaceXS
                                    color: Theme.colors.surfaceContainerLowest
                                    radius: 4
                                    AppText {
                                        id: attachedText
                                        anchors.fill: parent
                                        anchors.leftMargin: Theme.spaceXS
                                        elide: Text.ElideRight
                                        textFormat: Text.PlainText
                                        text: parent.modelData
                                        textStyle: Theme.typography.bodySmall
                                        color: Theme.colors.onSurfaceVariant
                                    }
                                }
                            }
                            Repeater {
                                model: rowLoader.chats
                                AppText {
                                    required property string modelData
                                    textFormat: Text.PlainText
                                    text: "# " + modelData
                                    textStyle: Theme.typography.labelSmall
                                    color: Theme.colors.onPrimaryContainer
                                }
                            }
                            AppText {
                                Layout.fillWidth: true
                                Layout.maximumWidth: transcript.width * 0.85 - 2 * Theme.spaceS
                                visible: text.length > 0
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                text: rowLoader.text
                                color: Theme.colors.onPrimaryContainer
                            }
                        }
                    }
                }
            }

            Component {
                id: replyText
                TextEdit {
                    objectName: "assistantReply"
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    // Styled from escaped text: the model's words cannot bring markup of their own.
                    textFormat: TextEdit.RichText
                    text: rowLoader.text
                    font: Theme.typography.bodyMedium.font
                    color: Theme.colors.onSurface
                }
            }

            Component {
                id: inlineError
                AppText {
                    objectName: "assistantInlineError"
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: rowLoader.text
                    color: Theme.colors.error
                }
            }

            Component {
                id: exchangeLine
                ColumnLayout {
                    spacing: 0
                    AppText {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: rowLoader.text
                        textStyle: Theme.typography.bodySmall
                        color: Theme.colors.onSurfaceVariant
                    }
                    AppText {
                        objectName: "assistantExchangeAnswer"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: "→ " + rowLoader.answer
                        textStyle: Theme.typography.bodyMediumEmphasized
                    }
                }
            }

            // A proposed change of a collection: its title and state, a summary, and when
            // open every added, removed and updated field with what it does to the records.
            // A proposed plan uses the same card, always open: each planned collection with
            // its rule and fields.
            Component {
                id: editCard
                Rectangle {
                    objectName: rowLoader.kind === "plan" ? "assistantPlanCard" : "assistantEditCard"
                    color: Theme.colors.surfaceContainerLow
                    border.color: rowLoader.state === "failed" ? Theme.colors.error : Theme.colors.outlineVariant
                    radius: Theme.radiusS
                    implicitHeight: editContent.implicitHeight + 2 * Theme.spaceM
                    opacity: rowLoader.state === "rejected" || rowLoader.state === "changesRequested" ? 0.7 : 1

                    ColumnLayout {
                        id: editContent
                        anchors.fill: parent
                        anchors.margins: Theme.spaceM
                        spacing: 4
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.spaceS
                            Spinner {
                                visible: rowLoader.state === "applying"
                                implicitWidth: 12
                                implicitHeight: 12
                            }
                            AppText {
                                objectName: "assistantEditTitle"
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                text: rowLoader.text
                                textStyle: Theme.typography.bodyMediumEmphasized
                            }
                            MouseArea {
                                visible: rowLoader.kind === "edit"
                                Layout.preferredHeight: 24
                                Layout.preferredWidth: 24
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.host.toggleEdit(rowLoader.itemId)
                                AppIcon {
                                    anchors.centerIn: parent
                                    name: rowLoader.expanded ? "expand_less" : "expand_more"
                                }
                            }
                        }
                        AppText {
                            objectName: "assistantEditState"
                            visible: rowLoader.answer !== ""
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: rowLoader.answer
                            textStyle: Theme.typography.labelSmall
                            color: rowLoader.state === "failed" ? Theme.colors.error
                                   : rowLoader.state === "applied" ? Theme.colors.primary
                                   : Theme.colors.onSurfaceVariant
                        }
                        AppText {
                            visible: !rowLoader.expanded && rowLoader.lines.length > 0 && rowLoader.lines[0] !== ""
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: rowLoader.lines.length > 0 ? rowLoader.lines[0] : ""
                            textStyle: Theme.typography.bodySmall
                            color: Theme.colors.onSurfaceVariant
                        }
                        Repeater {
                            model: rowLoader.expanded ? rowLoader.details : []
                            Loader {
                                id: detailLoader
                                required property var modelData
                                Layout.fillWidth: true
                                Layout.topMargin: modelData.kind === "heading" || modelData.kind === "setup" ? Theme.spaceS : 0
                                Layout.leftMargin: modelData.kind === "note" || modelData.kind === "warning" ? Theme.spaceM : 0
                                sourceComponent: modelData.kind === "setup" ? setupChoices : detailText

                                Component {
                                    id: detailText
                                    AppText {
                                        wrapMode: Text.Wrap
                                        textFormat: Text.PlainText
                                        text: detailLoader.modelData.text
                                        textStyle: detailLoader.modelData.kind === "heading" ? Theme.typography.labelSmall
                                                   : detailLoader.modelData.kind === "line" ? Theme.typography.bodyMedium
                                                   : Theme.typography.bodySmall
                                        color: detailLoader.modelData.kind === "warning" ? Theme.colors.error
                                               : detailLoader.modelData.kind === "line" ? Theme.colors.onSurface
                                               : Theme.colors.onSurfaceVariant
                                    }
                                }

                                // A planned collection's set-up choices, which the user may
                                // change until the plan is decided.
                                Component {
                                    id: setupChoices
                                    ColumnLayout {
                                        id: setupBox
                                        objectName: "assistantPlanSetup"
                                        readonly property var entry: detailLoader.modelData
                                        spacing: Theme.spaceXS
                                        Repeater {
                                            model: [
                                                { title: setupBox.entry.chatsTitle, choices: setupBox.entry.chats, part: "chats", many: false },
                                                { title: setupBox.entry.readsTitle, choices: setupBox.entry.reads, part: "reads", many: false },
                                                { title: setupBox.entry.filesTitle, choices: setupBox.entry.files, part: "files", many: true },
                                                { title: setupBox.entry.keepTitle, choices: [{ label: setupBox.entry.keepLabel, value: "keep", selected: setupBox.entry.keep }],
                                                  part: "keep", many: true }
                                            ]
                                            ColumnLayout {
                                                id: setupPart
                                                required property var modelData
                                                Layout.fillWidth: true
                                                spacing: 2
                                                AppText {
                                                    visible: setupPart.modelData.part !== "keep"
                                                    textFormat: Text.PlainText
                                                    text: setupPart.modelData.title
                                                    textStyle: Theme.typography.labelSmall
                                                    color: Theme.colors.onSurfaceVariant
                                                }
                                                Flow {
                                                    Layout.fillWidth: true
                                                    spacing: Theme.spaceXS
                                                    Repeater {
                                                        model: setupPart.modelData.choices
                                                        AppChip {
                                                            id: setupChip
                                                            required property var modelData
                                                            objectName: "assistantPlanSetup_" + setupBox.entry.name + "_" + setupPart.modelData.part + "_" + setupChip.modelData.value
                                                            type: setupPart.modelData.many ? "filter" : "choice"
                                                            label: setupChip.modelData.label
                                                            selected: setupChip.modelData.selected
                                                            enabled: setupBox.entry.editable && setupChip.modelData.value !== ""
                                                            selectHandler: function(on) {
                                                                const part = setupPart.modelData.part
                                                                if (part === "chats")
                                                                    root.host.setPlanChats(setupBox.entry.planId, setupBox.entry.uid, setupChip.modelData.value)
                                                                else if (part === "reads")
                                                                    root.host.setPlanFirstRead(setupBox.entry.planId, setupBox.entry.uid, setupChip.modelData.value)
                                                                else if (part === "files")
                                                                    root.host.setPlanFiles(setupBox.entry.planId, setupBox.entry.uid, setupChip.modelData.value, on)
                                                                else
                                                                    root.host.setPlanKeep(setupBox.entry.planId, setupBox.entry.uid, on)
                                                            }
                                                        }
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // The rating of the last answer: up or down, and thanks once rated.
            Component {
                id: ratingRow
                RowLayout {
                    objectName: "assistantRating"
                    spacing: Theme.spaceXS
                    AppIconButton {
                        objectName: "assistantRateUp"
                        icon: "thumb_up"
                        buttonSize: 28
                        color: rowLoader.state === "up" ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                        pressHandler: function () { root.host.rate(rowLoader.itemId, true) }
                    }
                    AppIconButton {
                        objectName: "assistantRateDown"
                        icon: "thumb_down"
                        buttonSize: 28
                        color: rowLoader.state === "down" ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                        pressHandler: function () { root.host.rate(rowLoader.itemId, false) }
                    }
                    AppText {
                        objectName: "assistantRatingThanks"
                        visible: rowLoader.state !== ""
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: rowLoader.text
                        textStyle: Theme.typography.bodySmall
                        color: Theme.colors.onSurfaceVariant
                    }
                    Item { Layout.fillWidth: rowLoader.state === "" }
                }
            }

            // A step line or a folded thought, with its detail lines when open.
            Component {
                id: foldable
                ColumnLayout {
                    spacing: 2
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spaceS
                        Spinner {
                            visible: rowLoader.running
                            implicitWidth: 12
                            implicitHeight: 12
                        }
                        AppText {
                            objectName: rowLoader.kind === "step" ? "assistantStepLine" : "assistantThought"
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: rowLoader.text
                            textStyle: Theme.typography.bodySmall
                            color: Theme.colors.onSurfaceVariant
                        }
                        MouseArea {
                            Layout.fillHeight: true
                            Layout.preferredWidth: 24
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.host.toggleExpanded(rowLoader.itemId)
                            AppIcon {
                                anchors.centerIn: parent
                                name: rowLoader.expanded ? "arrow_down" : "forward"
                            }
                        }
                    }
                    Repeater {
                        model: rowLoader.expanded ? rowLoader.lines : []
                        AppText {
                            required property string modelData
                            Layout.fillWidth: true
                            Layout.leftMargin: Theme.spaceL
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: modelData
                            textStyle: Theme.typography.bodySmall
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                }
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

        // The activity line of the running turn, with the work in progress folded under it.
        ColumnLayout {
            objectName: "assistantActivity"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spaceM
            Layout.rightMargin: Theme.spaceM
            visible: root.running
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spaceS
                Spinner { implicitWidth: 14; implicitHeight: 14 }
                AppText {
                    objectName: "assistantActivityText"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: root.host ? root.host.activityText : ""
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                }
                AppIconButton {
                    visible: !!root.host && root.host.footerLines.length > 0
                    icon: root.host && root.host.footerExpanded ? "arrow_down" : "forward"
                    pressHandler: function () { root.host.toggleExpanded("footer") }
                }
            }
            Repeater {
                model: root.host && root.host.footerExpanded ? root.host.footerLines : []
                AppText {
                    required property string modelData
                    Layout.fillWidth: true
                    Layout.leftMargin: Theme.spaceL
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: modelData
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                }
            }
        }

        // The waiting question card.
        AssistantQuestionCard {
            Layout.fillWidth: true
            Layout.margins: Theme.spaceM
            visible: root.hasCard
            host: root.host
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

    // The chat picker of an option that picks chats: the chats with ticks, then use them.
    Rectangle {
        objectName: "assistantChatPicker"
        anchors.fill: parent
        visible: !!root.host && !!root.host.picker.open
        color: Qt.rgba(0, 0, 0, 0.32)
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 2 * Theme.spaceL, 420)
            height: Math.min(parent.height - 2 * Theme.spaceL, 520)
            radius: Theme.radiusS
            color: Theme.colors.surface
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.spaceL
                spacing: Theme.spaceM
                AppText {
                    Layout.fillWidth: true
                    text: root.host && root.host.picker.open ? root.host.picker.title : ""
                    textStyle: Theme.typography.titleMedium
                }
                Spinner {
                    visible: !!root.host && !!root.host.picker.loading
                    implicitWidth: 16
                    implicitHeight: 16
                }
                ListView {
                    objectName: "assistantChatPickerList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: root.host && root.host.picker.open ? root.host.picker.rooms : []
                    ScrollBar.vertical: ScrollBar {}
                    delegate: ItemDelegate {
                        id: pickerRow
                        required property var modelData
                        required property int index
                        objectName: "assistantChatPickerRow" + index
                        width: ListView.view.width
                        function activate() { root.host.togglePicked(modelData.id) }
                        onClicked: activate()
                        contentItem: RowLayout {
                            spacing: Theme.spaceS
                            AppCheckbox {
                                value: pickerRow.modelData.picked
                                sideColor: Theme.colors.onSurfaceVariant
                                onChangeRequested: pickerRow.activate()
                            }
                            AppText {
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: pickerRow.modelData.name
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "assistantChatPickerCancel"
                        type: AppButton.Text
                        text: root.host ? root.host.t("common.cancel") : ""
                        pressHandler: function () { root.host.cancelPicker() }
                    }
                    AppButton {
                        objectName: "assistantChatPickerUse"
                        enabled: !!root.host && !!root.host.picker.canFinish
                        text: root.host && root.host.picker.open ? root.host.picker.confirm : ""
                        pressHandler: function () { root.host.finishPicker() }
                    }
                }
            }
        }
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
