import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The chat picker of an option that picks chats: the chats with ticks, then use them.
Rectangle {
    id: picker
    //! The question state whose option the picker answers.
    property var question: null
    objectName: "assistantChatPicker"
    visible: !!picker.question && !!picker.question.picker.open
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
                text: picker.question && picker.question.picker.open ? picker.question.picker.title : ""
                textStyle: Theme.typography.titleMedium
            }
            Spinner {
                visible: !!picker.question && !!picker.question.picker.loading
                implicitWidth: 16
                implicitHeight: 16
            }
            ListView {
                objectName: "assistantChatPickerList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: picker.question && picker.question.picker.open ? picker.question.picker.rooms : []
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    id: pickerRow
                    required property var modelData
                    required property int index
                    objectName: "assistantChatPickerRow" + index
                    width: ListView.view.width
                    function activate() { picker.question.togglePicked(modelData.id) }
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
                    text: picker.question ? picker.question.t("common.cancel") : ""
                    pressHandler: function () { picker.question.cancelPicker() }
                }
                AppButton {
                    objectName: "assistantChatPickerUse"
                    enabled: !!picker.question && !!picker.question.picker.canFinish
                    text: picker.question && picker.question.picker.open ? picker.question.picker.confirm : ""
                    pressHandler: function () { picker.question.finishPicker() }
                }
            }
        }
    }
}
