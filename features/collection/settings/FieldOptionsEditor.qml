import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The options of a choice field: each as its chip with a delete button, moved by its
// handle; the add button and a tap on an option open the option editor, which saves when
// it closes, however it closes (a blank name saves nothing).
ColumnLayout {
    id: root

    required property var page
    required property var t
    spacing: 0

    readonly property var colourNames: ["red", "orange", "amber", "yellow", "lime", "emerald", "teal", "cyan", "blue",
                                        "magenta", "pink", "charcoal"]
    property int editingIndex: -1

    //! The narrow shell edits an option in a sheet at the window's bottom, the others in a
    //! popover under what opened it.
    readonly property bool asSheet: Responsive.isMobile

    function openEditor(index, anchor) {
        root.editingIndex = index
        optionText.text = index >= 0 ? root.page.options[index].label : ""
        editor.colour = root.page.optionColour(index)
        editor.parent = root.asSheet ? Overlay.overlay : anchor
        editor.open()
    }

    CollectionDivider { Layout.fillWidth: true }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        AppText { Layout.fillWidth: true; text: root.t("collections.options_config.options"); textStyle: Theme.typography.labelMedium }
        AppIconButton {
            id: addButton
            objectName: "addOptionButton"
            icon: "add"
            size: 16
            label: root.t("collections.options_config.options")
            pressHandler: function () { root.openEditor(-1, addButton) }
        }
    }
    AppText {
        objectName: "noOptions"
        visible: root.page.options.length === 0
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        Layout.leftMargin: 12
        text: root.t("collections.options_config.no_options")
        color: Theme.colors.onSurfaceVariant
    }
    Repeater {
        model: root.page.options
        delegate: SettingsListItem {
            id: optionRow
            required property int index
            required property var modelData
            objectName: "optionRow_" + index
            Layout.fillWidth: true
            // Read as its chip shows it.
            titleText: modelData.label
            insets: 12
            dragHandle: Component {
                AppIcon {
                    name: "drag_indicator"
                    size: 12
                    color: Theme.colors.onSurfaceVariant
                    DragHandler {
                        id: drag
                        target: null
                        yAxis.enabled: true
                        xAxis.enabled: false
                        cursorShape: Qt.ClosedHandCursor
                        onActiveChanged: if (!active) {
                            const step = Math.round(drag.centroid.scenePosition.y - drag.centroid.scenePressPosition.y) / Math.max(1, optionRow.height)
                            const to = optionRow.index + Math.round(step)
                            if (to !== optionRow.index)
                                root.page.moveOption(optionRow.index, Math.max(0, to))
                        }
                    }
                }
            }
            title: Component {
                Item {
                    implicitHeight: chip.implicitHeight
                    OptionChip { id: chip; readsLabel: false; label: optionRow.modelData.label; colorName: optionRow.modelData.colour; index: optionRow.index }
                }
            }
            trailing: Component {
                AppIconButton {
                    objectName: "deleteOption_" + optionRow.index
                    icon: "delete"
                    size: 16
                    label: root.t("collections.options_config.delete_option")
                    pressHandler: function () { root.page.deleteOption(optionRow.index) }
                }
            }
            showChevron: true
            onTap: function () { root.openEditor(optionRow.index, optionRow) }
        }
    }

    Popup {
        id: editor
        objectName: "optionEditor"
        property string colour: "red"
        y: root.asSheet ? (parent ? parent.height - height : 0) : (parent ? parent.height : 0)
        width: root.asSheet && parent ? parent.width : root.width
        height: root.asSheet && parent ? Math.min(parent.height * 0.9, editorColumn.implicitHeight + 30)
                                       : Math.min(400, editorColumn.implicitHeight + 12)
        padding: 6
        topPadding: root.asSheet ? 24 : 6
        modal: root.asSheet
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onOpened: optionText.forceActiveFocus()
        onClosed: root.page.saveOption(root.editingIndex, optionText.text, editor.colour)
        background: Rectangle {
            radius: root.asSheet ? 16 : 8
            color: root.asSheet ? Theme.colors.surfaceContainer : Theme.colors.surfaceContainerHigh
            border.color: root.asSheet ? "transparent" : Theme.colors.outlineVariant
            // The sheet's handle.
            Rectangle {
                visible: root.asSheet
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
                width: 32
                height: 4
                radius: 2
                color: Theme.colors.outlineVariant
            }
        }
        contentItem: Flickable {
            contentHeight: editorColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: editorColumn
                width: parent.width
                spacing: 0
                TextField {
                    id: optionText
                    objectName: "optionNameInput"
                    Layout.fillWidth: true
                    placeholderText: root.t("collections.options_config.option_name_hint")
                    font: Theme.typography.bodyMedium.font
                    // In the theme's colours, as the other inputs of the settings are.
                    color: Theme.colors.onSurface
                    placeholderTextColor: Theme.colors.onSurfaceVariant
                    selectionColor: Theme.colors.primary
                    selectedTextColor: Theme.colors.onPrimary
                    background: Rectangle {
                        objectName: "optionNameBackground"
                        implicitHeight: 36
                        radius: Theme.radiusM
                        color: Theme.colors.surfaceContainerLow
                        border.width: 1
                        border.color: optionText.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant
                    }
                    onAccepted: editor.close()
                }
                Item { implicitHeight: 4 }
                Repeater {
                    model: root.colourNames
                    delegate: SettingsListItem {
                        id: colourRow
                        required property string modelData
                        objectName: "optionColour_" + modelData
                        Layout.fillWidth: true
                        insets: 6
                        leading: Component {
                            Rectangle {
                                implicitWidth: 16
                                implicitHeight: 16
                                radius: 4
                                color: Theme.colors.roleByName(colourRow.modelData).color
                                border.width: 1.5
                                border.color: color
                            }
                        }
                        titleText: root.t("collections.options_config.color_" + modelData)
                        trailing: Component {
                            AppIcon { visible: editor.colour === colourRow.modelData; name: "check"; size: 16; color: Theme.colors.primary }
                        }
                        onTap: function () { editor.colour = colourRow.modelData }
                    }
                }
                CollectionDivider { Layout.fillWidth: true }
                SettingsListItem {
                    Layout.fillWidth: true
                    leadingIcon: "star"
                    titleText: root.t("collections.options_config.set_as_default")
                }
                SettingsListItem {
                    objectName: "deleteOptionFromEditor"
                    Layout.fillWidth: true
                    visible: root.editingIndex >= 0
                    leadingIcon: "delete"
                    titleText: root.t("collections.options_config.delete_option")
                    onTap: function () {
                        const index = root.editingIndex
                        root.editingIndex = -1
                        optionText.text = ""
                        editor.close()
                        root.page.deleteOption(index)
                    }
                }
            }
        }
    }
}
