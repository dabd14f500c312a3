import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// The next steps the assistant suggested under its latest reply: its question, then one
// button per step. A button that sends words shows them as its tooltip.
ColumnLayout {
    id: row
    //! The suggestions state of the assistant host.
    property var suggestions: null
    objectName: "assistantSuggestions"
    visible: !!suggestions && suggestions.shown
    spacing: Theme.spaceXS
    AppText {
        objectName: "assistantSuggestionsAsk"
        Layout.fillWidth: true
        visible: text.length > 0
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: row.suggestions ? row.suggestions.ask : ""
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.onSurfaceVariant
    }
    Flow {
        Layout.fillWidth: true
        spacing: Theme.spaceS
        Repeater {
            model: row.suggestions ? row.suggestions.steps : []
            AppButton {
                required property var modelData
                required property int index
                objectName: "assistantSuggestion" + index
                type: index === 0 ? AppButton.Primary : AppButton.Outlined
                text: modelData.label
                tooltip: modelData.tooltip
                pressHandler: function () { row.suggestions.tap(index, row.SheetScrollScope.enclosingSheet() !== null) }
            }
        }
    }
}
