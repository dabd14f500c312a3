import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The new-chat picker: the title row (a back button and a centred title as a page, a
// close button as a dialog), the search field, then the loading spinner, the empty text
// or the contacts followed by the typed-number row.
Item {
    id: root

    required property ContactPickerController controller
    property bool asPage: false
    property bool asDialog: false
    signal closeRequested()

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            objectName: "pickerTitleRow"
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            spacing: 8
            AppIconButton {
                label: ChatTexts.t("common.back")
                objectName: "pickerBack"
                visible: root.asPage
                icon: "arrow_back"
                buttonSize: 32
                pressHandler: function () { root.closeRequested() }
            }
            Item { visible: !root.asPage; implicitWidth: 8 }
            AppText {
                objectName: "pickerTitle"
                Layout.fillWidth: true
                text: ChatTexts.t("chat.new_chat")
                textStyle: Theme.typography.titleMedium
                horizontalAlignment: root.asPage ? Text.AlignHCenter : Text.AlignLeft
            }
            AppIconButton {
                label: ChatTexts.t("common.close")
                objectName: "pickerClose"
                visible: root.asDialog
                icon: "close"
                buttonSize: 32
                pressHandler: function () { root.closeRequested() }
            }
            Item { visible: !root.asDialog; implicitWidth: 32 }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            implicitHeight: 40
            radius: 14
            color: Theme.colors.surfaceContainerHigh
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 4
                spacing: 4
                AppIcon { name: "search"; size: 16; color: Theme.colors.onSurfaceVariant }
                AppInputField {
                    id: search
                    objectName: "pickerSearch"
                    Layout.fillWidth: true
                    type: InputStyle.Transparent
                    density: InputStyle.Compact
                    hintText: ChatTexts.t("chat.new_chat_hint")
                    autofocus: true
                    text: root.controller.query
                    onChanged: text => root.controller.query = text
                }
                AppIconButton {
                    label: ChatTexts.t("a11y.clear_search")
                    objectName: "pickerClear"
                    visible: root.controller.query.length > 0
                    icon: "close"
                    buttonSize: 28
                    pressHandler: function () { root.controller.clear() }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppCircularProgress {
                objectName: "pickerLoading"
                anchors.centerIn: parent
                visible: root.controller.isLoading
                size: 20
            }
            AppText {
                objectName: "pickerEmpty"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: !root.controller.isLoading && root.controller.resultCount === 0 && !root.controller.hasTypedNumber
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: ChatTexts.t("chat.no_search_results")
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            AppListView {
                id: list
                objectName: "pickerList"
                anchors.fill: parent
                clip: true
                visible: !root.controller.isLoading && (root.controller.resultCount > 0 || root.controller.hasTypedNumber)
                model: root.controller
                delegate: ContactPickerTile {
                    width: list.width
                    controller: root.controller
                }
                footer: ContactIdentifierTile {
                    objectName: "typedNumberRow"
                    width: list.width
                    visible: root.controller.hasTypedNumber
                    height: visible ? implicitHeight : 0
                    readonly property var row: root.controller.newNumberRow
                    hasRecord: row.hasRecord
                    value: row.value
                    reachable: row.reachable
                    busy: row.busy
                    onTapped: root.controller.openTypedNumber()
                }
            }
        }
    }
}
