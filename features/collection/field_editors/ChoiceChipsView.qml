import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The chips of a choice editor's row (options or members) with the "+N" badge, on one
// line or wrapped and centred; the empty hint when `showHint` and nothing is drawn.
Item {
    id: root

    property var row: null
    property bool persons: false
    property bool showHint: false
    property string hintText
    property var hintStyle: Theme.typography.bodyMedium

    readonly property bool hasChips: !!row && !!row.chips && row.chips.length > 0
    //! The chips as a screen reader reads them: their labels and the badge of those not
    //! shown, or the hint.
    readonly property string accessibleName: hasChips
        ? row.chips.map((chip) => chip.label).concat(row.hidden > 0 ? [row.badgeText] : []).join(", ")
        : showHint ? hintText : ""
    implicitWidth: hasChips ? flow.implicitWidth : showHint ? hint.implicitWidth + 16 : 0
    implicitHeight: hasChips ? flow.implicitHeight + 8 : showHint ? hint.implicitHeight : 0

    AppText {
        id: hint
        visible: !root.hasChips && root.showHint
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.hintText
        textStyle: root.hintStyle
        color: Theme.withAlpha(Theme.colors.outline, 178)
    }

    Flow {
        id: flow
        objectName: "choiceChips"
        visible: root.hasChips
        y: 4
        // On one line the chips never wrap: the flow is given room for all of them and its
        // implicit width is that line's.
        width: root.row && root.row.oneLine ? 100000 : root.width
        spacing: 4
        flow: Flow.LeftToRight

        Repeater {
            model: root.row ? root.row.chips : []
            delegate: Loader {
                id: chipLoader
                required property var modelData
                sourceComponent: root.persons ? personChip : optionChip
                Component {
                    id: optionChip
                    OptionChip {
                        label: chipLoader.modelData.label
                        colorName: chipLoader.modelData.color
                        index: chipLoader.modelData.index
                        maxWidth: root.row.chipWidth
                        showTooltip: root.row.tooltips
                    }
                }
                Component {
                    id: personChip
                    PersonChip {
                        name: chipLoader.modelData.label
                        imageUrl: chipLoader.modelData.imageUrl
                        fixedWidth: root.row.chipWidth
                        showTooltip: root.row.tooltips
                    }
                }
            }
        }
        Rectangle {
            objectName: "choiceBadge"
            visible: !!root.row && root.row.hidden > 0
            width: badgeText.implicitWidth + 16
            height: badgeText.implicitHeight + 4
            radius: height / 2
            color: Theme.colors.surfaceContainerLow
            border.width: 0.5
            border.color: Theme.colors.outlineVariant
            AppText {
                id: badgeText
                anchors.centerIn: parent
                text: root.row ? root.row.badgeText : ""
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            HoverHandler { id: badgeHover }
            ToolTip.visible: badgeHover.hovered
            ToolTip.text: root.row ? root.row.badgeTooltip : ""
        }
    }
}
