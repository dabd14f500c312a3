import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// How often collections kept updated look at new messages: the question, one pill per
// cadence with the set-up's own selected, and the caution.
VarnelSetupFrame {
    id: root
    //! { question, pills: [{ label, value (hours), selected }], caution }
    property var card: ({})
    property string stepKey
    property var edits: null

    objectName: "varnelSetupCadenceCard"
    AppText {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: root.card.question || ""
        textStyle: Theme.typography.bodyMedium
        weight: Font.DemiBold
    }
    Flow {
        Layout.fillWidth: true
        spacing: 6
        Repeater {
            model: root.card.pills || []
            VarnelChoicePill {
                required property var modelData
                objectName: "varnelSetupCadence_" + modelData.value
                label: modelData.label
                selected: modelData.selected
                pressHandler: function () { if (root.edits) root.edits.setCadence(root.stepKey, modelData.value) }
            }
        }
    }
    AppText {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: root.card.caution || ""
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.onSurfaceVariant
    }
}
