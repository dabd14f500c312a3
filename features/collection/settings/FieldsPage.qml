import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// Every field of the collection, the built-in ones included: the record ID and each schema
// field open their configuration; "New Fields" opens the type picker.
Item {
    id: root
    objectName: "settingsPage_fields"

    property var host: null
    property var scope: null
    //! Moves to the step of a name; opens a field's configuration by its uid.
    property var navigate: null
    property var editField: null
    readonly property alias state: page

    function t(key) { return root.host ? root.host.t(key) : key }

    FieldsPageState {
        id: page
        host: root.host
        scope: root.scope
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 0
        visible: page.rows.length > 0
        SettingsListItem {
            objectName: "fieldsNewField"
            Layout.fillWidth: true
            leadingIcon: "add"
            titleText: root.t("collections.settings_menu.new_fields")
            onTap: function () { if (typeof root.navigate === "function") root.navigate("allFields") }
        }
        CollectionDivider { Layout.fillWidth: true }
        AppListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.rows
            delegate: SettingsListItem {
                id: row
                required property var modelData
                objectName: "fieldsRow_" + modelData.key
                width: ListView.view.width
                leadingIcon: modelData.icon
                titleText: modelData.label
                showChevron: modelData.step.length > 0
                title: Component {
                    Column {
                        AppText { width: parent.width; text: row.modelData.label; elide: Text.ElideRight }
                        AppText {
                            objectName: "fieldTags"
                            visible: row.modelData.tags.length > 0
                            text: row.modelData.tags
                            textStyle: Theme.typography.bodySmall
                            color: Theme.colors.onSurfaceVariant
                            opacity: 0.37
                        }
                    }
                }
                onTap: modelData.step === "recordId"
                       ? function () { if (typeof root.navigate === "function") root.navigate("recordId") }
                       : modelData.step === "editField"
                         ? function () { if (typeof root.editField === "function") root.editField(row.modelData.key) }
                         : null
            }
        }
    }
}
