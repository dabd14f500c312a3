import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The field-type picker: a search field over the field kinds.
ColumnLayout {
    id: root

    required property var form
    required property var t

    spacing: Theme.spaceS
    ButtonTextField {
        Layout.fillWidth: true
        leadingIcon: "search"
        leadingLabel: root.t("common.search")
        hint: root.t("collections.search_field_type")
        onEdited: function (text) { root.form.fieldSearch = text }
    }
    Repeater {
        model: root.form.fieldKinds
        delegate: Rectangle {
            required property var modelData
            objectName: "fieldKind_" + modelData.label
            Layout.fillWidth: true
            implicitHeight: 40
            radius: Theme.radiusM
            color: hover.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
            HoverHandler { id: hover }
            TapHandler { onTapped: root.form.pickKind(modelData.kind, modelData.variant) }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.spaceM
                spacing: Theme.spaceM
                AppIcon { name: modelData.icon; size: 18; color: Theme.colors.onSurfaceVariant }
                AppText { Layout.fillWidth: true; text: modelData.label }
            }
        }
    }
}
