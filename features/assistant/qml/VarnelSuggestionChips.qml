import QtQuick
import Pellum.Features.Assistant
import Pellum.Ui

// Starter prompts under the input box of a fresh conversation. The set follows whether an
// account is linked and a collection exists, live; a tap puts the prompt into the draft and
// sends nothing. The row scrolls sideways by dragging with any pointer, a mouse too.
Flickable {
    id: root

    //! The host's suggestion source.
    property var source: null
    //! Called with the chosen prompt.
    property var pickHandler: null
    readonly property alias state: chips

    objectName: "varnelSuggestionChips"
    implicitHeight: row.implicitHeight
    contentWidth: row.implicitWidth
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    VarnelSuggestionChipsState {
        id: chips
        source: root.source
    }

    Row {
        id: row
        spacing: Theme.spaceXS
        Repeater {
            model: chips.suggestions
            AppChip {
                required property var modelData
                objectName: "varnelSuggestionChip"
                label: modelData.label
                borderRadius: height / 2
                borderColor: Theme.colors.outlineVariant
                showCheckmark: false
                avatar: Component {
                    AppIcon {
                        name: modelData.icon
                        size: 12
                        color: Theme.colors.onSurfaceVariant
                    }
                }
                pressHandler: function () { if (root.pickHandler) root.pickHandler(modelData.prompt) }
            }
        }
    }
}
