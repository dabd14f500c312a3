import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The asks of a question, one at a time: a chip per ask (tappable, done once answered),
// the ask's options, an own answer of one to three lines, and Skip, Back and Next or
// Submit. Every choice is written into the question's draft at once, so the card can be
// built again without losing any; while the answer is on its way everything is inert.
Rectangle {
    id: root

    //! The question state of the waiting card.
    property var question: null
    readonly property var card: question ? question.card : ({})
    readonly property bool sending: !!card.sending
    readonly property bool multi: !!card.multi
    function t(key) { return root.question ? root.question.t(key) : key }

    Layout.maximumWidth: 500
    Layout.alignment: Qt.AlignLeft
    implicitWidth: 500
    implicitHeight: content.implicitHeight + 2 * Theme.spaceM
    radius: 16
    color: Theme.colors.surfaceContainer

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: Theme.spaceM
        spacing: Theme.spaceS

        Flow {
            objectName: "varnelAskChips"
            Layout.fillWidth: true
            spacing: Theme.spaceXS
            visible: (root.card.chips || []).length > 0
            Repeater {
                model: root.card.chips || []
                VarnelStepChip {
                    required property var modelData
                    required property int index
                    objectName: "varnelAskChip" + index
                    label: modelData.label || ""
                    current: !!modelData.current
                    done: !!modelData.done
                    pressHandler: modelData.tappable && !root.sending ? function () { root.question.goToAsk(index) } : null
                }
            }
        }
        AppText {
            objectName: "assistantCardTitle"
            Layout.fillWidth: true
            Accessible.ignored: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.card.question || ""
            textStyle: Theme.typography.titleMedium
            weight: Font.Bold
        }
        Repeater {
            model: root.card.options || []
            VarnelAskOptionRow {
                required property var modelData
                required property int index
                objectName: "assistantCardRow" + index
                Layout.fillWidth: true
                title: modelData.label || ""
                detail: modelData.description || ""
                multi: root.multi
                selected: !!modelData.ticked
                recommendedText: root.card.recommendedLabel || ""
                pressHandler: root.sending ? null : function () { root.question.tick(index) }
            }
        }

        // The own answer: takes an option's selected look once filled; Enter breaks the line.
        Rectangle {
            id: ownRow
            readonly property bool filled: ownField.text.trim().length > 0
            Layout.fillWidth: true
            implicitHeight: ownContent.implicitHeight + 2 * Theme.spaceXS
            radius: 10
            color: filled ? Qt.tint(Theme.colors.surface, Theme.withAlpha(Theme.colors.primary, 20)) : Theme.colors.surface
            border.width: 1
            border.color: filled ? Theme.withAlpha(Theme.colors.primary, 128) : Theme.colors.outlineVariant
            RowLayout {
                id: ownContent
                anchors.fill: parent
                anchors.leftMargin: Theme.spaceS
                anchors.rightMargin: Theme.spaceS
                anchors.topMargin: Theme.spaceXS
                anchors.bottomMargin: Theme.spaceXS
                spacing: Theme.spaceS
                VarnelAskMark {
                    multi: root.multi
                    selected: ownRow.filled
                }
                ScrollView {
                    id: ownScroll
                    objectName: "assistantCardOwnBox"
                    Layout.fillWidth: true
                    // The words wrap at the box's width: a width taken from the words
                    // would change as they wrap again.
                    contentWidth: availableWidth
                    // One line tall, growing to three.
                    Layout.preferredHeight: Math.min(ownField.implicitHeight,
                                                     3 * ownMetrics.lineSpacing + ownField.topPadding + ownField.bottomPadding)
                    FontMetrics { id: ownMetrics; font: ownField.font }
                    TextArea {
                        id: ownField
                        TabLeavesField { field: ownField }
                        objectName: "assistantCardOwn"
                        enabled: !root.sending
                        placeholderText: root.card.ownHint || ""
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font: Theme.typography.bodyMedium.font
                        color: Theme.colors.onSurface
                        placeholderTextColor: Theme.colors.onSurfaceVariant
                        background: null
                        leftPadding: 0
                        rightPadding: 0
                        text: root.card.own || ""
                        onTextChanged: if (root.question && text !== (root.card.own || "")) root.question.setOwnAnswer(text)
                        Accessible.name: placeholderText
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceS
            AppButton {
                objectName: "assistantCardSkip"
                type: AppButton.Text
                text: root.card.skipLabel || root.t("varnel.question.skip")
                pressHandler: root.sending ? null : function () { root.question.skip() }
            }
            Item { Layout.fillWidth: true }
            VarnelChoicePill {
                objectName: "assistantCardBack"
                visible: !!root.card.canBack
                label: root.t("common.back")
                pressHandler: root.sending ? null : function () { root.question.askBack() }
            }
            VarnelChoicePill {
                objectName: "assistantCardNext"
                primary: true
                label: root.t(root.card.isLast ? "common.submit" : "common.next")
                busy: !!root.card.busy
                pressHandler: root.sending || !root.card.canNext ? null : function () {
                    if (root.card.isLast)
                        root.question.submit()
                    else
                        root.question.askNext()
                }
            }
        }
    }
}
