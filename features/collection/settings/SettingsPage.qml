import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The root page of a collection's settings: name and description (saved as the user
// types), the entries of the other steps and the deletion.
Item {
    id: root
    objectName: "settingsPage_settings"

    property var host: null
    //! The autopilot's host, for the mascot of the autopilot entry.
    property var autopilotHost: null
    property var scope: null
    //! Pushes the step of a name; closes the settings panel.
    property var navigate: null
    property var closePanel: null

    readonly property alias state: page

    function t(key) { return root.host ? root.host.t(key) : key }
    function go(step) { if (typeof root.navigate === "function") root.navigate(step) }

    SettingsPageState {
        id: page
        host: root.host
        scope: root.scope
        onNameReplaced: if (nameInput.text !== page.name) { nameInput.text = page.name; nameInput.input.cursorPosition = nameInput.text.length }
        onDescriptionReplaced: if (descriptionInput.text !== page.description) { descriptionInput.text = page.description; descriptionInput.input.cursorPosition = descriptionInput.text.length }
        onCloseRequested: if (typeof root.closePanel === "function") root.closePanel()
    }
    // Going away saves a valid edit of the last 500 ms.
    Component.onDestruction: page.leave()

    Flickable {
        anchors.fill: parent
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
                objectName: "settingsNameInput"
                Layout.fillWidth: true
                leadingIcon: "folder"
                leadingLabel: root.t("common.collection")
                text: page.name
                errorText: page.nameError
                onEdited: text => page.editName(text)
                Connections {
                    target: nameInput.input
                    function onActiveFocusChanged() { page.setNameFocused(nameInput.input.activeFocus) }
                }
            }
            AppText {
                text: root.t("collections.description")
                textStyle: Theme.typography.labelMedium
                color: Theme.colors.onSurfaceVariant
            }
            CollectionTextField {
                id: descriptionInput
                objectName: "settingsDescriptionInput"
                Layout.fillWidth: true
                Layout.topMargin: -4
                implicitHeight: Math.max(72, Math.min(input.implicitHeight, 110))
                hintText: root.t("collections.description_hint")
                minLines: 3
                maxLines: 5
                verticalAlignment: TextEdit.AlignTop
                text: page.description
                onChanged: text => { if (text !== page.description) page.editDescription(text) }
                Connections {
                    target: descriptionInput.input
                    function onActiveFocusChanged() { page.setDescriptionFocused(descriptionInput.input.activeFocus) }
                }
            }
            AppText {
                objectName: "settingsDescriptionError"
                visible: page.descriptionError.length > 0
                text: page.descriptionError
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.error
            }

            SettingsListItem {
                objectName: "settingsEntry_aiAutopilot"
                Layout.fillWidth: true
                leading: Component {
                    SettingsAutopilotIcon {
                        autopilotHost: root.autopilotHost
                        collection: root.scope ? root.scope.collectionUid : ""
                        on: page.autopilotOn
                    }
                }
                titleText: root.t("collections.settings_menu.ai_autopilot")
                showChevron: true
                onTap: function () { root.go("aiAutopilot") }
            }
            CollectionDivider { Layout.fillWidth: true }
            SettingsListItem {
                objectName: "settingsEntry_layout"
                Layout.fillWidth: true
                leadingIcon: "view_quilt"
                titleText: root.t("collections.settings_menu.layout.title")
                trailingText: page.layoutLabel
                showChevron: true
                onTap: function () { root.go("layout") }
            }
            SettingsListItem {
                objectName: "settingsEntry_fields"
                Layout.fillWidth: true
                leadingIcon: "view_column"
                titleText: root.t("collections.settings_menu.fields")
                trailingText: String(page.fieldsCount)
                showChevron: true
                onTap: function () { root.go("fields") }
            }
            SettingsListItem {
                objectName: "settingsEntry_visibility"
                Layout.fillWidth: true
                leadingIcon: "visibility"
                titleText: page.visibilityTitle
                trailingText: String(page.visibleCount)
                showChevron: true
                onTap: function () { root.go("visibility") }
            }
            SettingsListItem {
                objectName: "settingsEntry_shareFormat"
                Layout.fillWidth: true
                leadingIcon: "share"
                titleText: root.t("collections.settings_menu.share_format")
                showChevron: true
                onTap: function () { root.go("shareFormat") }
            }
            SettingsListItem {
                objectName: "settingsEntry_export"
                Layout.fillWidth: true
                visible: page.showExport
                leadingIcon: "download"
                titleText: root.t("collections.settings_menu.export.title")
                showChevron: true
                onTap: function () { root.go("export") }
            }
            CollectionDivider { Layout.fillWidth: true }
            SettingsListItem {
                objectName: "settingsEntry_filter"
                Layout.fillWidth: true
                leadingIcon: "filter_list"
                titleText: "Filter"
                showChevron: true
                onTap: function () { root.go("filter") }
            }
            CollectionDivider { Layout.fillWidth: true }
            SettingsListItem {
                objectName: "settingsEntry_delete"
                Layout.fillWidth: true
                leading: Component { AppIcon { name: "delete"; size: 14; color: Theme.colors.error } }
                title: Component {
                    AppText { text: root.t("collections.settings_menu.delete_collection"); color: Theme.colors.error }
                }
                titleText: root.t("collections.settings_menu.delete_collection")
                onTap: function () { deleteDialog.open() }
            }
        }
    }

    AppConfirmationDialog {
        id: deleteDialog
        objectName: "deleteCollectionDialog"
        parent: Overlay.overlay
        title: root.t("collections.settings_menu.delete_collection_dialog.title")
        message: root.t("collections.settings_menu.delete_collection_dialog.message")
        confirmButtonText: root.t("collections.settings_menu.delete_collection_dialog.confirm")
        cancelButtonText: root.t("common.cancel")
        isDestructive: true
        icon: "delete"
        onAnswered: answer => page.answerDelete(answer === true)
        // Closing it any other way is no answer, which counts as cancelled.
        onClosed: {
            if (!hasAnswered)
                page.answerDelete(undefined)
            hasAnswered = false
        }
    }
}
