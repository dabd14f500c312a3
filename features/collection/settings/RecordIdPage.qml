import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The record ID of a collection: the prefix in front of its numbers (saved as the user
// types) and whether the record ID is the collection's primary field.
Item {
    id: root
    objectName: "settingsPage_recordId"

    property var host: null
    property var scope: null
    readonly property alias state: page

    function t(key) { return root.host ? root.host.t(key) : key }

    RecordIdPageState {
        id: page
        host: root.host
        scope: root.scope
        onPrefixReplaced: if (prefixInput.text !== page.prefix) prefixInput.text = page.prefix
    }
    Component.onDestruction: page.leave()

    ColumnLayout {
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AppIcon { name: "tag"; size: 16; color: Theme.colors.onSurfaceVariant }
            AppText { text: "Prefix" }
            TextField {
                id: prefixInput
                objectName: "recordIdPrefixInput"
                Layout.fillWidth: true
                placeholderText: "svj"
                text: page.prefix
                font: Theme.typography.bodyMedium.font
                onTextEdited: page.editPrefix(text)
                onActiveFocusChanged: page.setFocused(activeFocus)
            }
        }
        CollectionDivider { Layout.fillWidth: true }
        AppText {
            objectName: "recordIdCurrentlyPrimary"
            visible: page.recordIdIsPrimary
            text: root.t("collections.settings_menu.currently_primary")
            color: Theme.colors.onSurfaceVariant
        }
        SettingsListItem {
            objectName: "recordIdSetAsPrimary"
            Layout.fillWidth: true
            visible: !page.recordIdIsPrimary
            leadingIcon: "key"
            titleText: root.t("collections.settings_menu.set_as_primary")
            onTap: function () { page.setAsPrimary() }
        }
    }
}
