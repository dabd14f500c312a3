import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The question card the assistant waits on, in its action, choice or ask form. It draws
// its question state's card value and sends every tap back through that state.
Rectangle {
    id: root

    //! The question state of the waiting card.
    property var question: null
    readonly property var card: question ? question.card : ({})
    readonly property string kind: card.kind || ""
    readonly property bool sending: !!card.sending

    objectName: "assistantCard"
    // A group named by its question; its rows and buttons are the controls inside.
    Accessible.role: Accessible.Grouping
    Accessible.name: kind === "ask" ? (card.question || "") : (card.title || "")
    color: Theme.colors.surfaceContainerLow
    border.color: Theme.colors.outlineVariant
    radius: Theme.radiusS
    implicitHeight: content.implicitHeight + 2 * Theme.spaceM

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: Theme.spaceM
        spacing: Theme.spaceS

        // Step chips of a card that is one of several steps.
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spaceXS
            visible: (root.card.progress || []).length > 0
            Repeater {
                model: root.card.progress || []
                AppChip {
                    required property var modelData
                    label: modelData.label
                    selected: modelData.current || modelData.done
                    showCheckmark: modelData.done
                }
            }
        }

        // The names of the asks of an ask card.
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spaceXS
            visible: root.kind === "ask" && (root.card.chips || []).length > 0
                     && (root.card.chips.length > 1 || root.card.chips[0].label.length > 0)
            Repeater {
                model: root.kind === "ask" ? root.card.chips : []
                AppChip {
                    required property var modelData
                    label: modelData.label
                    selected: modelData.current
                    showCheckmark: false
                }
            }
        }

        AppText {
            objectName: "assistantCardTitle"
            Layout.fillWidth: true
            Accessible.ignored: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.kind === "ask" ? (root.card.question || "") : (root.card.title || "")
            textStyle: Theme.typography.titleMediumEmphasized
        }
        AppText {
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.card.detail || ""
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }

        // Action card: one button per option, then the way to skip.
        Repeater {
            model: root.kind === "action" ? root.card.options : []
            ColumnLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 2
                AppButton {
                    objectName: "assistantCardOption" + index
                    Layout.fillWidth: true
                    isFullWidth: true
                    text: modelData.label
                    type: modelData.primary ? AppButton.Primary : AppButton.Outlined
                    buttonColor: modelData.destructive ? AppButton.ColorError : AppButton.ColorPrimary
                    isLoading: root.sending && modelData.primary
                    pressHandler: function () { root.question.pick(index) }
                }
                AppText {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: modelData.description
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                }
            }
        }

        // Choice card and ask card: a row per option.
        Repeater {
            model: root.kind === "choice" || root.kind === "ask" ? root.card.options : []
            Rectangle {
                id: row
                required property var modelData
                required property int index
                readonly property bool marked: root.kind === "ask" ? modelData.ticked : root.card.chosen === index
                objectName: "assistantCardRow" + index
                Layout.fillWidth: true
                // Read as the row shows: the option, the recommendation, its description.
                Accessible.role: root.kind === "ask" && root.card.multi ? Accessible.CheckBox : Accessible.RadioButton
                Accessible.name: [modelData.label || "", modelData.recommended ? (root.card.recommendedLabel || "") : "",
                                  modelData.description || ""].filter((part) => part.length > 0).join(", ")
                Accessible.checkable: true
                Accessible.checked: marked
                Accessible.onPressAction: activate()
                Accessible.onToggleAction: activate()
                implicitHeight: rowContent.implicitHeight + 2 * Theme.spaceS
                radius: Theme.radiusS
                color: marked ? Theme.colors.primaryContainer : "transparent"
                border.color: marked ? Theme.colors.primary : Theme.colors.outlineVariant

                function activate() {
                    if (root.kind === "ask")
                        root.question.tick(index)
                    else
                        root.question.choose(index)
                }

                RowLayout {
                    id: rowContent
                    anchors.fill: parent
                    anchors.margins: Theme.spaceS
                    spacing: Theme.spaceS
                    AppCheckbox {
                        // The row is the check box for assistive technology.
                        Accessible.ignored: true
                        visible: root.kind === "ask" && root.card.multi
                        value: row.marked
                        onChangeRequested: row.activate()
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        AppText {
                            Layout.fillWidth: true
                            Accessible.ignored: true
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: row.modelData.label
                            color: row.marked ? Theme.colors.onPrimaryContainer : Theme.colors.onSurface
                        }
                        AppText {
                            Layout.fillWidth: true
                            visible: !!row.modelData.recommended
                            Accessible.ignored: true
                            textFormat: Text.PlainText
                            text: root.card.recommendedLabel || ""
                            textStyle: Theme.typography.labelSmall
                            color: Theme.colors.primary
                        }
                        AppText {
                            Layout.fillWidth: true
                            visible: text.length > 0
                            Accessible.ignored: true
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: row.modelData.description
                            textStyle: Theme.typography.bodySmall
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: row.activate()
                }
            }
        }

        // Scope card: the model's note, a row per span, and the estimate of the choice.
        AppText {
            objectName: "assistantScopeNote"
            Layout.fillWidth: true
            visible: root.kind === "scope" && text.length > 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.kind === "scope" ? (root.card.note || "") : ""
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
        Repeater {
            model: root.kind === "scope" ? root.card.spans : []
            Rectangle {
                id: spanRow
                required property var modelData
                required property int index
                objectName: "assistantScopeSpan" + index
                Layout.fillWidth: true
                Accessible.role: Accessible.RadioButton
                Accessible.name: [modelData.label || "", modelData.recommended ? (root.card.recommendedLabel || "") : ""]
                    .filter((part) => part.length > 0).join(", ")
                Accessible.checkable: true
                Accessible.checked: !!modelData.selected
                Accessible.onPressAction: activate()
                Accessible.onToggleAction: activate()
                implicitHeight: spanContent.implicitHeight + 2 * Theme.spaceS
                radius: Theme.radiusS
                color: modelData.selected ? Theme.colors.primaryContainer : "transparent"
                border.color: modelData.selected ? Theme.colors.primary : Theme.colors.outlineVariant

                // The since row asks for its day first; a cancelled picker keeps the span.
                function activate() {
                    if (root.sending)
                        return
                    if (index === 3)
                        sincePicker.open()
                    else
                        root.question.chooseSpan(index)
                }

                RowLayout {
                    id: spanContent
                    anchors.fill: parent
                    anchors.margins: Theme.spaceS
                    spacing: Theme.spaceS
                    AppText {
                        Layout.fillWidth: true
                        Accessible.ignored: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: spanRow.modelData.label
                        color: spanRow.modelData.selected ? Theme.colors.onPrimaryContainer : Theme.colors.onSurface
                    }
                    AppText {
                        visible: !!spanRow.modelData.recommended
                        Accessible.ignored: true
                        textFormat: Text.PlainText
                        text: root.card.recommendedLabel || ""
                        textStyle: Theme.typography.labelSmall
                        color: Theme.colors.primary
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: spanRow.activate()
                }
            }
        }
        AppText {
            objectName: "assistantScopeEstimate"
            Layout.fillWidth: true
            visible: root.kind === "scope" && !!root.card.showEstimate
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.kind === "scope" ? (root.card.estimate || "") : ""
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }

        // The own answer of an ask.
        AppInputField {
            id: own
            objectName: "assistantCardOwn"
            Layout.fillWidth: true
            visible: root.kind === "ask"
            hintText: root.card.ownHint || ""
            onChanged: value => root.question.setOwnAnswer(value)
            Connections {
                target: root.question
                function onChanged() {
                    if (root.kind === "ask" && own.text !== (root.card.own || ""))
                        own.text = root.card.own || ""
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceS
            visible: root.kind !== "action" || root.card.canSkip
            AppButton {
                objectName: "assistantCardSkip"
                visible: !!root.card.canSkip
                type: AppButton.Text
                text: root.card.skipLabel || ""
                pressHandler: function () { root.question.skip() }
            }
            AppText {
                Layout.fillWidth: true
                visible: root.kind === "action" && text.length > 0
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.card.skipDoes || ""
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            Item { Layout.fillWidth: root.kind !== "action" }
            AppButton {
                objectName: "assistantCardBack"
                visible: root.kind === "ask" && !!root.card.canBack
                type: AppButton.Outlined
                text: root.question ? root.question.t("common.back") : ""
                pressHandler: function () { root.question.askBack() }
            }
            AppButton {
                objectName: "assistantScopeConfirm"
                visible: root.kind === "scope"
                enabled: !!root.card.canConfirm
                isLoading: root.sending
                type: AppButton.Primary
                text: root.kind === "scope" && (root.card.options || []).length > 0 ? root.card.options[0].label : ""
                pressHandler: function () { root.question.pick(0) }
            }
            AppButton {
                objectName: "assistantCardNext"
                visible: root.kind === "choice" || root.kind === "ask"
                enabled: root.kind === "choice" ? root.card.chosen >= 0 : !!root.card.canNext
                isLoading: root.sending
                text: root.question ? root.question.t(root.kind === "ask" && root.card.isLast ? "common.submit" : "common.next") : ""
                pressHandler: function () {
                    if (root.kind === "choice")
                        root.question.pick(root.card.chosen)
                    else if (root.card.isLast)
                        root.question.submit()
                    else
                        root.question.askNext()
                }
            }
        }
    }
    // The day a since read starts on: from 1 January 2000 to today.
    Popup {
        id: sincePicker
        objectName: "assistantScopeSincePicker"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: Theme.spaceM
        readonly property date shownDay: root.card.sinceDay || new Date()
        background: Rectangle {
            color: Theme.colors.surfaceContainerHigh
            radius: Theme.radiusM
        }
        contentItem: AppMonthCalendar {
            function dayOf(d) {
                return { year: d.getFullYear(), month: d.getMonth() + 1, day: d.getDate() }
            }
            selected: dayOf(sincePicker.shownDay)
            today: dayOf(root.card.latestDay || new Date())
            firstDay: dayOf(root.card.earliestDay || new Date(2000, 0, 1))
            lastDay: dayOf(root.card.latestDay || new Date())
            onDaySelected: (year, month, day) => {
                sincePicker.close()
                root.question.chooseSince(new Date(year, month - 1, day))
            }
        }
    }
}
