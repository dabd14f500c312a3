import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The switches for the three media the AI may read.
ColumnLayout {
    id: root

    required property var form
    required property var t

    spacing: Theme.spaceXS
    AppText {
        text: root.t("collections.autopilot.ai_reads")
        textStyle: Theme.typography.titleMedium
        weight: Font.DemiBold
    }
    AppText {
        Layout.fillWidth: true
        text: root.t("collections.autopilot.ai_reads_description")
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.Wrap
    }
    Repeater {
        model: [
            { key: "collections.autopilot.images", prop: "readImages" },
            { key: "collections.autopilot.voice_notes", prop: "readVoiceNotes" },
            { key: "collections.autopilot.documents", prop: "readDocuments" }
        ]
        delegate: RowLayout {
            required property var modelData
            Layout.fillWidth: true
            AppText { Layout.fillWidth: true; text: root.t(modelData.key) }
            Switch {
                objectName: "aiReads_" + modelData.prop
                checked: root.form[modelData.prop]
                onToggled: root.form[modelData.prop] = checked
            }
        }
    }
}
