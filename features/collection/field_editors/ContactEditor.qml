import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The one form that creates and edits workspace contacts: a name, phone rows and e-mail
// rows (each removable while its list holds two or more), Cancel and Save. Save follows
// the form: enabled once a name, a phone or an e-mail is filled in.
Column {
    id: root
    // A ContactEditorState.
    property var form: null
    property var t: function (key) { return key }

    spacing: 12

    function numbered(key, index) { return index === 0 ? t(key) : t(key) + " " + (index + 1) }

    Column {
        width: root.width
        spacing: 8

        ContactFormTile {
            width: parent.width
            AppInputField {
                objectName: "contactNameField"
                width: parent.width
                label: root.t("contact.name")
                hintText: root.t("contact.name_hint")
                highlightOnFocus: false
                highlightOnHover: false
                fillColor: "transparent"
                text: root.form ? root.form.name : ""
                onTextChanged: if (root.form && root.form.name !== text) root.form.name = text
            }
        }

        Repeater {
            model: root.form ? root.form.phoneRows : []
            delegate: RowLayout {
                id: phoneRow
                required property var modelData
                required property int index
                width: parent ? parent.width : 0
                spacing: 4
                ContactFormTile {
                    Layout.fillWidth: true
                    AppPhoneInput {
                        objectName: "contactPhoneField"
                        width: parent.width
                        label: root.numbered("contact.phone", phoneRow.index)
                        hintText: root.t("contact.phone_hint")
                        number: phoneRow.modelData.text
                        onNumberChanged: if (root.form) root.form.setPhone(phoneRow.index, number)
                    }
                }
                AppIconButton {
                    label: root.t("common.remove")
                    objectName: "contactRemovePhone"
                    visible: root.form !== null && root.form.phoneRows.length >= 2
                    buttonSize: 28
                    icon: "close"
                    pressHandler: function () { root.form.removePhone(phoneRow.index) }
                }
            }
        }
        ContactFormLink {
            objectName: "contactAddPhone"
            text: root.t("customers.add_phone")
            onActivated: root.form.addPhone()
        }

        Repeater {
            model: root.form ? root.form.emailRows : []
            delegate: RowLayout {
                id: emailRow
                required property var modelData
                required property int index
                width: parent ? parent.width : 0
                spacing: 4
                ContactFormTile {
                    Layout.fillWidth: true
                    AppInputField {
                        objectName: "contactEmailField"
                        width: parent.width
                        label: root.numbered("contact.email", emailRow.index)
                        hintText: root.t("contact.email_hint")
                        fieldType: InputStyle.Email
                        highlightOnFocus: false
                        highlightOnHover: false
                        fillColor: "transparent"
                        text: emailRow.modelData.text
                        onTextChanged: if (root.form) root.form.setEmail(emailRow.index, text)
                    }
                }
                AppIconButton {
                    label: root.t("common.remove")
                    objectName: "contactRemoveEmail"
                    visible: root.form !== null && root.form.emailRows.length >= 2
                    buttonSize: 28
                    icon: "close"
                    pressHandler: function () { root.form.removeEmail(emailRow.index) }
                }
            }
        }
        ContactFormLink {
            objectName: "contactAddEmail"
            text: root.t("customers.add_email")
            onActivated: root.form.addEmail()
        }
    }

    Row {
        anchors.right: parent.right
        spacing: 8
        AppButton {
            objectName: "contactCancel"
            type: AppButton.Text
            text: root.t("common.cancel")
            pressHandler: root.form && !root.form.saving ? function () { root.form.cancel() } : null
        }
        AppButton {
            objectName: "contactSave"
            type: root.form && root.form.canSave ? AppButton.Primary : AppButton.Disabled
            text: root.t("common.save")
            isLoading: root.form !== null && root.form.saving
            pressHandler: root.form && root.form.canSave ? function () { root.form.save() } : null
        }
    }
}
