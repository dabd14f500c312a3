import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The field step: what the AI reads, the description, the field rows (system rows
// greyed) and the create button.
Flickable {
    id: root

    required property var form
    required property var t

    contentHeight: column.implicitHeight
    clip: true
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: Theme.spaceL

        AiReadsSection {
            Layout.fillWidth: true
            t: root.t
            sideInset: 0
            readsImages: root.form.readImages
            readsVoice: root.form.readVoiceNotes
            readsDocuments: root.form.readDocuments
            changeMedium: function (medium) {
                if (medium === "image") root.form.readImages = !root.form.readImages
                else if (medium === "audio") root.form.readVoiceNotes = !root.form.readVoiceNotes
                else root.form.readDocuments = !root.form.readDocuments
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceXS
            AppText { text: root.t("collections.description"); textStyle: Theme.typography.titleMedium; weight: Font.DemiBold }
            AppText {
                Layout.fillWidth: true
                text: root.t("collections.description_helper_text")
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            AppInputField {
                objectName: "collectionDescriptionInput"
                Layout.fillWidth: true
                hintText: root.t("collections.description_hint")
                maxLines: 4
                text: root.form.description
                onTextChanged: if (text !== root.form.description) root.form.description = text
                errorText: root.form.showErrors && root.form.description.trim().length === 0
                           ? root.t("collections.field_description_required") : ""
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceXS
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppText { text: root.t("collections.define_fields"); textStyle: Theme.typography.titleMedium; weight: Font.DemiBold }
                    AppText {
                        Layout.fillWidth: true
                        text: root.t("collections.define_fields_desc")
                        textStyle: Theme.typography.bodySmall
                        color: Theme.colors.onSurfaceVariant
                        wrapMode: Text.Wrap
                    }
                }
                AppButton {
                    objectName: "addFields"
                    type: AppButton.Secondary
                    spacing: AppButton.Compact
                    icon: "add"
                    text: root.t("common.add_fields")
                    pressHandler: function () { root.form.addFields() }
                }
            }
            AppText {
                visible: root.form.showErrors && root.form.fieldCount === 0
                text: root.t("collections.define_fields_required")
                color: Theme.colors.error
                textStyle: Theme.typography.bodySmall
            }
            Repeater {
                model: root.form.fieldRows
                delegate: Rectangle {
                    required property var modelData
                    Layout.fillWidth: true
                    implicitHeight: 52
                    radius: Theme.radiusM
                    color: Theme.colors.surfaceContainer
                    opacity: modelData.system ? 0.55 : 1
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: Theme.spaceM
                        anchors.rightMargin: Theme.spaceS
                        spacing: Theme.spaceS
                        AppIcon { name: modelData.icon; size: 18; color: Theme.colors.onSurfaceVariant }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            RowLayout {
                                Layout.fillWidth: true
                                AppText {
                                    Layout.fillWidth: true
                                    text: modelData.label
                                    weight: Font.Medium
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                AppText {
                                    text: modelData.primary ? root.t("collections.settings_menu.primary") + " · " + modelData.typeLabel
                                                            : modelData.typeLabel
                                    textStyle: Theme.typography.labelSmall
                                    color: Theme.colors.onSurfaceVariant
                                }
                            }
                            AppText {
                                Layout.fillWidth: true
                                visible: text.length > 0
                                text: modelData.description
                                textStyle: Theme.typography.bodySmall
                                color: Theme.colors.onSurfaceVariant
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                        AppIconButton {
                            label: root.t("common.edit")
                            icon: "edit"
                            buttonSize: 28
                            disabled: modelData.system
                            pressHandler: function () { if (!modelData.system) root.form.editField(modelData.key) }
                        }
                        AppIconButton {
                            label: root.t("common.delete")
                            icon: "delete"
                            buttonSize: 28
                            disabled: modelData.system
                            pressHandler: function () { if (!modelData.system) root.form.deleteField(modelData.key) }
                        }
                    }
                }
            }
        }

        AppText {
            objectName: "createError"
            visible: root.form.submitError.length > 0
            text: root.form.submitError
            color: Theme.colors.error
        }
        AppButton {
            objectName: "createCollectionButton"
            Layout.fillWidth: true
            text: root.t("common.create")
            isLoading: root.form.submitting
            pressHandler: function () { root.form.create() }
        }
    }
}
