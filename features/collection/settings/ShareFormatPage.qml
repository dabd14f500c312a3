import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The template a shared record is written from: plain text with fields as tokens, shown
// as "[name]". The text area hands each edit and caret move to the editor's state and
// takes back what the editor made of it; text an input method composes is left alone.
Item {
    id: root
    objectName: "settingsPage_shareFormat"

    property var host: null
    property var scope: null
    readonly property alias state: page
    readonly property alias editor: area

    function t(key) { return root.host ? root.host.t(key) : key }

    ShareFormatPageState {
        id: page
        host: root.host
        scope: root.scope
        tokenColor: Theme.colors.primary
        missingColor: Theme.colors.error
        onValueReplaced: root.takeBack()
    }
    Component.onDestruction: page.leave()

    property bool applying: false
    function takeBack() {
        root.applying = true
        if (area.text !== page.text)
            area.text = page.text
        if (page.selectionBase >= 0 && page.selectionExtent >= 0) {
            area.cursorPosition = Math.min(page.selectionBase, area.length)
            area.moveCursorSelection(Math.min(page.selectionExtent, area.length), TextEdit.SelectCharacters)
        }
        root.applying = false
    }
    function handEdit() {
        if (root.applying || area.inputMethodComposing)
            return
        page.edit(area.text, area.selectionStart, area.selectionEnd, area.cursorPosition)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        AppText {
            Layout.fillWidth: true
            text: root.t("collections.settings_menu.share_format_helper")
            wrapMode: Text.Wrap
            color: Theme.colors.onSurfaceVariant
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.radiusM
            color: Theme.colors.surfaceContainerLow
            border.width: 1
            border.color: area.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant
            ScrollView {
                anchors.fill: parent
                TextArea {
                    id: area
                    TabLeavesField { field: area }
                    objectName: "shareFormatEditor"
                    placeholderText: root.t("collections.settings_menu.share_format_hint")
                    wrapMode: TextEdit.Wrap
                    verticalAlignment: TextEdit.AlignTop
                    background: null
                    font: Theme.typography.bodyMedium.font
                    color: Theme.colors.onSurface
                    textFormat: TextEdit.PlainText
                    Component.onCompleted: {
                        page.attachDocument(area.textDocument)
                        root.takeBack()
                    }
                    onTextChanged: root.handEdit()
                    onCursorPositionChanged: root.handEdit()
                    onSelectionStartChanged: root.handEdit()
                    onSelectionEndChanged: root.handEdit()
                    onInputMethodComposingChanged: root.handEdit()
                    onActiveFocusChanged: page.setFocused(activeFocus)
                }
            }
        }
        AppButton {
            objectName: "shareFormatPickField"
            Layout.alignment: Qt.AlignLeft
            type: AppButton.Outlined
            icon: "add"
            text: root.t("collections.settings_menu.share_format_pick_field")
            enabled: page.pickableFields.length > 0
            pressHandler: function () { picker.open() }
        }
        AppText {
            objectName: "shareFormatNoFields"
            visible: page.pickableFields.length === 0
            text: root.t("collections.settings_menu.share_format_no_fields")
            color: Theme.colors.onSurfaceVariant
        }
    }

    Popup {
        id: picker
        objectName: "shareFormatFieldPicker"
        parent: Overlay.overlay
        modal: true
        focus: true
        anchors.centerIn: parent
        width: Math.min(400, (parent ? parent.width : 400) - 32)
        height: Math.min(500, list.contentHeight + title.implicitHeight + 40)
        padding: 16
        background: Rectangle { radius: 12; color: Theme.colors.surface; border.width: 0.5; border.color: Theme.colors.outlineVariant }
        ColumnLayout {
            anchors.fill: parent
            spacing: 8
            AppText {
                id: title
                text: root.t("collections.settings_menu.share_format_pick_field")
                textStyle: Theme.typography.titleMedium
            }
            AppListView {
                id: list
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: page.pickableFields
                delegate: SettingsListItem {
                    id: pickRow
                    required property var modelData
                    objectName: "pickField_" + modelData.uid
                    width: ListView.view.width
                    leadingIcon: modelData.icon
                    titleText: modelData.name
                    title: Component {
                        Column {
                            AppText { text: pickRow.modelData.name; elide: Text.ElideRight }
                            AppText { text: pickRow.modelData.kindLabel; textStyle: Theme.typography.bodySmall; color: Theme.colors.onSurfaceVariant }
                        }
                    }
                    onTap: function () {
                        picker.close()
                        page.insertField(modelData.uid)
                        area.forceActiveFocus()
                    }
                }
            }
        }
    }
}
