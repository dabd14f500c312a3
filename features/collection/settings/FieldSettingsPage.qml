import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The configuration of one field of a stored collection: its name, description and the
// settings of its kind, then the footer (unique, fill from chats, primary, duplicate,
// delete). A new field has the cancel and add bar; an existing one saves as it changes.
// Given the create form (`form`), the field is the form's: handed back to it, with a save
// button that leaves once the field is valid.
Item {
    id: root
    objectName: "settingsPage_editField"

    property var host: null
    property var scope: null
    property var controller: null
    property int stepIndex: -1
    property var form: null
    readonly property alias state: page
    // Inside the create form's dialog, which takes its height from its step.
    implicitHeight: column.implicitHeight + 24 + (addBar.visible ? addBar.height : 0)

    function t(key, arg) { return root.host ? root.host.t(key, arg === undefined ? "" : arg) : key }
    readonly property bool creating: page.isCreating
    // FieldType: text 0, number 1, price 2, boolean 3, select 4, multiSelect 5, status 6,
    // date 7, location 8, file 9, contact 10, multiContact 11, person 12, multiPerson 13.
    readonly property bool choiceKind: page.kind === 4 || page.kind === 5 || page.kind === 6
    readonly property bool referenceKind: page.kind >= 10 && page.kind <= 13
    readonly property var fileKinds: [["other", "varnel.collection.plan.file_all"], ["image", "varnel.collection.plan.file_images"],
                                      ["video", "varnel.collection.plan.file_videos"], ["audio", "varnel.collection.plan.file_audio"],
                                      ["document", "varnel.collection.plan.file_documents"]]
    function fileKindLabel(type) {
        for (let i = 0; i < fileKinds.length; ++i)
            if (fileKinds[i][0] === type)
                return root.t(fileKinds[i][1])
        return type
    }

    FieldConfigPageState {
        id: page
        host: root.host
        scope: root.scope
        controller: root.controller
        stepIndex: root.stepIndex
        form: root.form
        onFileQuestionAsked: (records, name) => { fileQuestion.text = page.fileQuestionText(records, name); fileQuestion.open() }
        onFillAsked: (records, name) => {
            fillDialog.title = root.t("collections.settings_menu.fill.title", name)
            fillDialog.message = page.fillQuestionText(records, name)
            fillDialog.open()
        }
    }
    Component.onDestruction: page.leave()

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.bottomMargin: addBar.visible ? addBar.height : 0
        visible: page.started
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        onMovementStarted: forceActiveFocus()

        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8

            ButtonTextField {
                id: nameInput
                objectName: "fieldNameInput"
                Layout.fillWidth: true
                leadingIcon: page.kindIcon
                hint: "Field name"
                errorText: page.nameError
                // Filled once from the field; later versions leave the typed text alone.
                property bool filled: false
                function fill() { if (!filled && page.started) { filled = true; text = page.name } }
                Component.onCompleted: fill()
                Connections { target: page; function onFieldChanged() { nameInput.fill() } }
                onEdited: text => page.setName(text)
            }
            FieldDescriptionInput {
                Layout.fillWidth: true
                t: root.t
                fieldUid: page.fieldUid
                description: page.description
                errorText: page.descriptionError
                onEdited: text => page.setDescription(text)
            }
            SettingsListItem {
                objectName: "fieldTypeRow"
                Layout.fillWidth: true
                leadingIcon: "category"
                titleText: "Type"
                trailingText: page.typeText
                showChevron: page.kind === 7 && root.creating
                menuEntries: page.kind === 7 && root.creating ? [dateEntry, datetimeEntry] : []
            }
            AppPopupMenuItem {
                id: dateEntry
                text: "Date"
                trailingIcon: page.datetime ? "" : "check"
                pressHandler: function () { page.setDatetime(false) }
            }
            AppPopupMenuItem {
                id: datetimeEntry
                text: "Date and Time"
                trailingIcon: page.datetime ? "check" : ""
                pressHandler: function () { page.setDatetime(true) }
            }

            // Number and price: the unit around the value, fixed once the field exists.
            SettingsListItem {
                objectName: "fieldAffixRow"
                Layout.fillWidth: true
                visible: page.kind === 1 || page.kind === 2
                leadingIcon: "straighten"
                titleText: page.kind === 1 ? "Suffix" : "Prefix"
                trailing: Component {
                    CollectionTextField {
                        id: affixInput
                        objectName: "fieldAffixInput"
                        implicitWidth: 110
                        enabled: root.creating
                        hintText: page.kind === 1 ? "kg, sqft, etc." : "$, €, ₹, etc."
                        property bool filled: false
                        function fill() { if (!filled && page.started) { filled = true; text = page.affix } }
                        Component.onCompleted: fill()
                        Connections { target: page; function onFieldChanged() { affixInput.fill() } }
                        onChanged: text => { if (filled) page.setAffix(text) }
                    }
                }
            }
            Loader {
                Layout.fillWidth: true
                active: page.started && page.variant === "url"
                visible: active
                sourceComponent: FieldDomainsEditor { page: root.state }
            }
            Loader {
                Layout.fillWidth: true
                active: page.started && root.choiceKind
                visible: active
                sourceComponent: FieldOptionsEditor { page: root.state; t: root.t }
            }

            // Files: which kind and how many, both chosen only while creating.
            SettingsListItem {
                objectName: "fieldFileTypeRow"
                Layout.fillWidth: true
                visible: page.kind === 9
                leadingIcon: "description"
                titleText: "File format"
                trailingText: root.fileKindLabel(page.fileType)
                showChevron: root.creating
                menuEntries: root.creating && page.kind === 9 ? fileTypeEntries.entries : []
            }
            Instantiator {
                id: fileTypeEntries
                property var entries: []
                model: root.fileKinds
                delegate: AppPopupMenuItem {
                    required property var modelData
                    text: root.t(modelData[1])
                    trailingIcon: page.fileType === modelData[0] ? "check" : ""
                    pressHandler: function () { page.setFileType(modelData[0]) }
                }
                onObjectAdded: (index, object) => { const e = entries.slice(); e.splice(index, 0, object); entries = e }
            }
            SettingsListItem {
                objectName: "fieldLimitRow"
                Layout.fillWidth: true
                visible: page.kind === 9 || root.referenceKind
                leadingIcon: "filter_1"
                titleText: root.t("collections.limit")
                trailingText: root.t(page.several ? "collections.multiple" : "collections.single")
                showChevron: root.creating
                menuEntries: root.creating && (page.kind === 9 || root.referenceKind) ? [singleEntry, severalEntry] : []
            }
            AppPopupMenuItem {
                id: singleEntry
                text: root.t("collections.single")
                trailingIcon: page.several ? "" : "check"
                pressHandler: function () { page.setSeveral(false) }
            }
            AppPopupMenuItem {
                id: severalEntry
                text: root.t("collections.multiple")
                trailingIcon: page.several ? "check" : ""
                pressHandler: function () { page.setSeveral(true) }
            }

            // The footer.
            CollectionDivider { Layout.fillWidth: true; visible: page.canBeUnique }
            SettingsListItem {
                objectName: "fieldUniqueRow"
                Layout.fillWidth: true
                titleText: root.t("collections.field_unique")
                visible: page.canBeUnique
                leadingIcon: "tag"
                title: Component {
                    ColumnLayout {
                        spacing: 2
                        AppText { Layout.fillWidth: true; text: root.t("collections.field_unique") }
                        AppText {
                            Layout.fillWidth: true
                            text: root.t("collections.field_unique_hint")
                            textStyle: Theme.typography.bodySmall
                            color: Theme.colors.onSurfaceVariant
                            wrapMode: Text.WordWrap
                        }
                    }
                }
                trailing: Component {
                    SettingsSwitch {
                        objectName: "fieldUniqueSwitch"
                        label: root.t("collections.field_unique")
                        value: page.unique
                        changeHandler: function (value) { page.setUnique(value) }
                    }
                }
                onTap: function () { page.setUnique(!page.unique) }
            }
            CollectionDivider { Layout.fillWidth: true; visible: page.canFill }
            SettingsListItem {
                objectName: "fieldFillRow"
                Layout.fillWidth: true
                visible: page.canFill
                leadingIcon: "auto_awesome"
                titleText: root.t("collections.settings_menu.fill.from_chats")
                onTap: function () { page.offerFill() }
            }
            CollectionDivider { Layout.fillWidth: true }
            RowLayout {
                objectName: "fieldCurrentlyPrimary"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                visible: page.isPrimary
                opacity: 0.37
                spacing: 8
                AppIcon { name: "key"; size: 16; color: Theme.colors.onSurfaceVariant }
                AppText { text: root.t("collections.settings_menu.currently_primary"); color: Theme.colors.onSurfaceVariant }
            }
            SettingsListItem {
                objectName: "fieldSetAsPrimary"
                Layout.fillWidth: true
                visible: !page.isPrimary
                leadingIcon: "key"
                titleText: root.t("collections.settings_menu.set_as_primary")
                onTap: function () { page.setAsPrimary() }
            }
            SettingsListItem {
                objectName: "fieldDuplicate"
                Layout.fillWidth: true
                visible: !page.isPrimary && !root.creating && !page.draft
                leadingIcon: "content_copy"
                titleText: root.t("collections.settings_menu.duplicate_field")
                onTap: function () { page.duplicate() }
            }
            SettingsListItem {
                objectName: "fieldDelete"
                Layout.fillWidth: true
                visible: !page.isPrimary && !root.creating && !page.draft
                leadingIcon: "delete"
                titleText: root.t("collections.settings_menu.delete_field")
                onTap: function () { deleteDialog.open() }
            }
        }
    }

    // A new field is stored only through the add button; the create form's field goes back
    // to the form's list through save.
    Rectangle {
        id: addBar
        objectName: "fieldAddBar"
        visible: page.started && (root.creating || page.draft)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 56
        // The create form's dialog has a surface of its own.
        color: root.form ? "transparent" : Theme.colors.surface
        RowLayout {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            AppButton {
                objectName: "fieldCancelButton"
                visible: root.creating
                type: AppButton.Outlined
                text: root.t("common.cancel")
                pressHandler: function () { page.cancel() }
            }
            AppButton {
                objectName: "fieldAddButton"
                text: root.t(root.creating ? "collections.settings_menu.add_field" : "common.save")
                pressHandler: function () { page.add() }
            }
        }
    }

    AppConfirmationDialog {
        id: deleteDialog
        objectName: "deleteFieldDialog"
        parent: Overlay.overlay
        title: root.t("collections.settings_menu.delete_field_dialog.title")
        message: root.t("collections.settings_menu.delete_field_dialog.message")
        confirmButtonText: root.t("collections.settings_menu.delete_field_dialog.confirm")
        cancelButtonText: root.t("common.cancel")
        isDestructive: true
        icon: "delete"
        onAnswered: answer => page.answerDelete(answer === true)
    }
    AppConfirmationDialog {
        id: fillDialog
        objectName: "fillFieldDialog"
        parent: Overlay.overlay
        confirmButtonText: root.t("collections.settings_menu.fill.confirm")
        cancelButtonText: root.t("common.cancel")
        icon: "auto_awesome"
        onAnswered: answer => page.answerFill(answer === true)
        onClosed: {
            if (!hasAnswered)
                page.answerFill(false)
            hasAnswered = false
        }
    }
    // Cancel, cut the files that no longer fit, or keep them; closing it cancels.
    Popup {
        id: fileQuestion
        objectName: "fileQuestionDialog"
        property string text
        property int answer: 0
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 32 : 420)
        modal: true
        focus: true
        padding: 20
        onOpened: answer = 0
        onClosed: page.answerFileQuestion(answer)
        background: Rectangle { radius: 16; color: Theme.colors.surfaceContainerHigh }
        contentItem: ColumnLayout {
            spacing: 16
            AppText { Layout.fillWidth: true; text: fileQuestion.text; wrapMode: Text.WordWrap }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                AppButton {
                    objectName: "fileQuestionCancel"
                    type: AppButton.Text
                    text: root.t("common.cancel")
                    pressHandler: function () { fileQuestion.answer = 0; fileQuestion.close() }
                }
                AppButton {
                    objectName: "fileQuestionTrim"
                    type: AppButton.Text
                    buttonColor: AppButton.ColorError
                    text: root.t("varnel.collection.edit.files_trim")
                    pressHandler: function () { fileQuestion.answer = 1; fileQuestion.close() }
                }
                AppButton {
                    objectName: "fileQuestionKeep"
                    text: root.t("varnel.collection.edit.files_keep")
                    pressHandler: function () { fileQuestion.answer = 2; fileQuestion.close() }
                }
            }
        }
    }
}
