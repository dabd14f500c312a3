import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The field-type picker: a search field over the field kinds, each kind a button named by
// its label that a tap, Enter, Space or the accessible press picks.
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
            id: kindRow
            required property var modelData
            function pick() { root.form.pickKind(modelData.kind, modelData.variant) }
            objectName: "fieldKind_" + modelData.label
            Layout.fillWidth: true
            implicitHeight: 40
            radius: Theme.radiusM
            color: hover.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: modelData.label
            Accessible.focusable: true
            Accessible.onPressAction: pick()
            Keys.onReturnPressed: pick()
            Keys.onEnterPressed: pick()
            Keys.onSpacePressed: pick()
            HoverHandler { id: hover }
            TapHandler { onTapped: kindRow.pick() }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.spaceM
                spacing: Theme.spaceM
                AppIcon { name: modelData.icon; size: 18; color: Theme.colors.onSurfaceVariant }
                AppText { Layout.fillWidth: true; Accessible.ignored: true; text: modelData.label }
            }
            FocusRing { offset: -2; cornerRadius: Theme.radiusM }
        }
    }
}
