import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// One field of a proposed collection or change: its kind's icon, its name and kind, its
// description (or its new one, with the old behind a toggle), its tags and its option
// chips; a changed field adds the setting line and what records keep of removed options; a
// removed field stands struck through in the error colour with what it takes from records.
RowLayout {
    id: root
    //! The row as the cards' state gives it: kind "field", "change" or "removed".
    property var entry: ({})
    signal toggleOld(string key)

    readonly property bool removed: entry.kind === "removed"

    objectName: "varnelFieldRow"
    spacing: 8
    AppIcon {
        objectName: "varnelFieldIcon"
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 2
        size: 14
        name: root.entry.icon || ""
        color: root.removed ? Theme.colors.error : Theme.colors.onSurfaceVariant
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            AppText {
                objectName: "varnelFieldName"
                Layout.fillWidth: (root.entry.kindLabel || "").length === 0
                Layout.maximumWidth: implicitWidth
                textFormat: Text.PlainText
                elide: Text.ElideRight
                text: root.entry.text || ""
                font: Qt.font({ family: Theme.typography.bodyMedium.font.family,
                                pixelSize: Theme.typography.bodyMedium.font.pixelSize, strikeout: root.removed })
                color: root.removed ? Theme.colors.error : Theme.colors.onSurface
            }
            AppText {
                objectName: "varnelFieldKind"
                Layout.fillWidth: true
                visible: text.length > 0
                textFormat: Text.PlainText
                elide: Text.ElideRight
                text: root.entry.kindLabel || ""
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
        }
        AppText {
            objectName: "varnelFieldDescription"
            Layout.fillWidth: true
            visible: text.length > 0
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: root.entry.description || ""
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
        VarnelNewText {
            Layout.fillWidth: true
            visible: !!root.entry.newText && ((root.entry.newText.text || "").length > 0 || (root.entry.newText.old || "").length > 0)
            entry: root.entry.newText || ({})
            onToggle: function (key) { root.toggleOld(key) }
        }
        AppText {
            objectName: "varnelFieldNote"
            Layout.fillWidth: true
            visible: text.length > 0
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: root.entry.note || ""
            textStyle: Theme.typography.bodySmall
            color: root.entry.held ? Theme.colors.error : Theme.colors.onSurfaceVariant
        }
        AppText {
            objectName: "varnelFieldSetting"
            Layout.fillWidth: true
            visible: text.length > 0
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: root.entry.setting || ""
            textStyle: Theme.typography.bodySmall
        }
        AppText {
            Layout.fillWidth: true
            visible: text.length > 0
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: root.entry.settingNote || ""
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
        Flow {
            Layout.fillWidth: true
            visible: (root.entry.tags || []).length > 0
            spacing: 6
            Repeater {
                model: root.entry.tags || []
                VarnelConfigTag {
                    required property var modelData
                    label: modelData.label
                    icon: modelData.icon
                    accent: modelData.accent
                }
            }
        }
        Flow {
            Layout.fillWidth: true
            visible: (root.entry.options || []).length > 0
            spacing: 6
            Repeater {
                model: root.entry.options || []
                VarnelOptionChip {
                    required property var modelData
                    label: modelData.label
                    colorName: modelData.color
                    index: modelData.index
                    look: modelData.look
                }
            }
        }
        AppText {
            objectName: "varnelFieldHeld"
            Layout.fillWidth: true
            visible: text.length > 0
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: root.entry.heldLine || ""
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
    }
}
