import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// What went wrong with an answer: six reasons, a free text for "something else" (up to 500
// characters), and Submit once a reason is chosen. It closes its popover with
// { reason, text }; it starts empty each time the popover opens.
ColumnLayout {
    id: form
    property var popover: null
    //! The reasons in order: maps with "value" and "key".
    property var reasons: []
    //! The text table's lookup.
    property var t: function (key) { return key }

    property string selected: ""
    readonly property int maxOtherLength: 500

    objectName: "varnelFeedbackForm"
    width: parent ? parent.width : implicitWidth
    spacing: Theme.spaceS

    function submit() {
        if (form.selected.length === 0 || !form.popover)
            return
        form.popover.done({ reason: form.selected, text: form.selected === "something_else" ? otherText.text : "" })
    }

    AppText {
        Layout.fillWidth: true
        Layout.margins: Theme.spaceM
        Layout.bottomMargin: 0
        textFormat: Text.PlainText
        text: form.t("varnel.feedback.title")
        textStyle: Theme.typography.titleMedium
    }
    Repeater {
        model: form.reasons
        Rectangle {
            id: option
            required property var modelData
            readonly property bool marked: form.selected === modelData.value
            objectName: "varnelFeedbackReason_" + modelData.value
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spaceS
            Layout.rightMargin: Theme.spaceS
            implicitHeight: optionText.implicitHeight + 2 * Theme.spaceS
            radius: Theme.radiusS
            color: marked ? Theme.colors.primaryContainer : "transparent"
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.spaceS
                anchors.rightMargin: Theme.spaceS
                AppText {
                    id: optionText
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: form.t(option.modelData.key)
                }
                AppIcon {
                    visible: option.marked
                    name: "check"
                    color: Theme.colors.primary
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: form.selected = option.modelData.value
            }
        }
    }
    AppText {
        visible: form.selected === "something_else"
        Layout.fillWidth: true
        Layout.leftMargin: Theme.spaceM
        textFormat: Text.PlainText
        text: form.t("varnel.feedback.other_title")
        textStyle: Theme.typography.labelMedium
    }
    AppInputField {
        id: otherText
        objectName: "varnelFeedbackOther"
        visible: form.selected === "something_else"
        Layout.fillWidth: true
        Layout.leftMargin: Theme.spaceM
        Layout.rightMargin: Theme.spaceM
        density: InputStyle.Compact
        maxLines: 5
        maxLength: form.maxOtherLength
        hintText: form.t("varnel.feedback.other_hint")
    }
    AppButton {
        objectName: "varnelFeedbackSubmit"
        Layout.fillWidth: true
        Layout.margins: Theme.spaceM
        Layout.topMargin: 0
        type: AppButton.Primary
        roundness: AppButton.Rounded
        text: form.t("varnel.feedback.submit")
        pressHandler: form.selected.length > 0 ? function () { form.submit() } : null
    }
}
