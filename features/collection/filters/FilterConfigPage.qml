import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// One filter's configuration over its `page` (a FilterConfigPageState): the full layout of
// the settings panel (a table of field, condition and value, then Delete or Apply), or with
// `page.compact` the layout of the popovers (a header with the field's name, then the
// condition menu and the value input). Every choice goes to the page, which applies it.
Item {
    id: root

    property var page: null
    property var t: function (key) { return key }

    readonly property bool compact: page !== null && page.compact

    implicitWidth: compact ? 320 : 420
    implicitHeight: compact ? compactColumn.implicitHeight + 24 : fullColumn.implicitHeight + 32

    // The kinds, by their place in the field kinds' order.
    readonly property int kText: 0
    readonly property int kNumber: 1
    readonly property int kPrice: 2
    readonly property int kBoolean: 3
    readonly property int kSelect: 4
    readonly property int kMultiSelect: 5
    readonly property int kStatus: 6
    readonly property int kDate: 7
    readonly property int kLocation: 8
    readonly property int kBetween: 9
    readonly property int kIsBetween: 6

    function dateDialogFor(end) {
        const today = new Date()
        dateDialog.end = end
        dateDialog.openOn(root.page.dateToOpen(end),
                          { year: today.getFullYear(), month: today.getMonth() + 1, day: today.getDate() })
    }

    FilterDateDialog {
        id: dateDialog
        property bool end: false
        t: root.t
        onPicked: (year, month, day) => root.page.pickDate(end, year, month, day)
    }

    // --- pieces shared by both layouts ---

    Component {
        id: conditionMenu
        FilterDropdownTrigger {
            objectName: "conditionMenu"
            implicitWidth: 140
            text: root.page ? root.page.conditionLabel : ""
            entries: root.page ? root.page.conditions : []
            onChosen: (index) => root.page.chooseCondition(root.page.conditions[index].value)
        }
    }

    Component {
        id: valueInput
        Item {
            id: input
            readonly property var p: root.page
            readonly property int kind: p ? p.fieldKind : -1
            implicitHeight: inputLoader.item ? inputLoader.item.implicitHeight : 0
            implicitWidth: 200
            Loader {
                id: inputLoader
                width: parent.width
                sourceComponent: {
                    if (!input.p || !input.p.hasField)
                        return null
                    switch (input.kind) {
                    case root.kText: return textInput
                    case root.kNumber:
                    case root.kPrice: return numberInputs
                    case root.kDate: return dateInputs
                    case root.kLocation: return placeSearch
                    case root.kBoolean: return null
                    default: return optionSelector
                    }
                }
            }
        }
    }

    Component {
        id: textInput
        CollectionTextField {
            objectName: "filterTextInput"
            hintText: root.t("collections.filter_config.enter_value")
            maxLines: root.compact ? 1000 : 1
            Component.onCompleted: text = root.page.valueText
            onChanged: (value) => root.page.setValueText(value)
        }
    }

    Component {
        id: numberInputs
        RowLayout {
            spacing: 8
            readonly property bool range: root.page.condition === root.kBetween
            CollectionTextField {
                objectName: "filterMinInput"
                Layout.fillWidth: true
                keyboard: "number"
                hintText: root.t(parent.range ? "collections.filter_config.min" : "collections.filter_config.value")
                Component.onCompleted: text = root.page.valueText
                onChanged: (value) => root.page.setValueText(value)
            }
            CollectionTextField {
                objectName: "filterMaxInput"
                visible: parent.range
                Layout.fillWidth: true
                keyboard: "number"
                hintText: root.t("collections.filter_config.max")
                Component.onCompleted: text = root.page.maxText
                onChanged: (value) => root.page.setMaxText(value)
            }
        }
    }

    Component {
        id: dateInputs
        RowLayout {
            spacing: 8
            readonly property bool range: root.page.condition === root.kIsBetween
            FilterDropdownTrigger {
                objectName: "startDateTrigger"
                Layout.fillWidth: true
                leading: "calendar_today"
                showChevron: false
                text: root.page.startDateText
                onPressed: root.dateDialogFor(false)
            }
            FilterDropdownTrigger {
                objectName: "endDateTrigger"
                visible: parent.range
                Layout.fillWidth: true
                leading: "calendar_today"
                showChevron: false
                text: root.page.endDateText
                onPressed: root.dateDialogFor(true)
            }
        }
    }

    Component {
        id: optionSelector
        FilterDropdownTrigger {
            objectName: "optionSelector"
            text: root.page.selectorText
            muted: root.page.selectorEmpty
            checkable: root.page.severalValues
            entries: root.page.options
            onChosen: (index) => root.page.chooseOption(root.page.options[index].uid)
        }
    }

    Component {
        id: placeSearch
        // The page has no place search without a place service. The search is made for the
        // picker the page holds, and goes with it: it never reads a picker that is gone.
        Column {
            Repeater {
                model: root.page.place ? [root.page.place] : []
                LocationPickerContent {
                    required property var modelData
                    width: parent ? parent.width : 0
                    picker: modelData
                    ownsPicker: false
                    t: root.t
                    showMap: false
                }
            }
        }
    }

    // --- full layout ---

    Flickable {
        visible: !root.compact
        anchors.fill: parent
        contentHeight: fullColumn.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: fullColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 16

            GridLayout {
                objectName: "filterTable"
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 16
                rowSpacing: 12

                AppText {
                    text: root.t("collections.filter_config.field")
                    color: Theme.colors.onSurfaceVariant
                }
                FilterDropdownTrigger {
                    objectName: "fieldMenu"
                    Layout.fillWidth: true
                    readonly property var p: root.page
                    leading: p && p.hasField ? p.fieldIcon : ""
                    leadingUnreviewed: !!p && p.hasField && p.fieldIsUnreviewed
                    text: p && p.hasField ? p.fieldName : root.t("collections.filter_config.select_field")
                    muted: !(p && p.hasField)
                    showChevron: !!p && !p.isExisting
                    entries: p && !p.isExisting ? p.availableFields.map(f => ({ label: f.name, icon: f.unreviewed ? "pending_actions" : f.icon })) : null
                    onChosen: (index) => root.page.chooseField(index)
                }

                AppText {
                    visible: !!root.page && root.page.showsConditionMenu
                    text: root.t("collections.filter_config.condition")
                    color: Theme.colors.onSurfaceVariant
                }
                Loader {
                    visible: !!root.page && root.page.showsConditionMenu
                    active: visible
                    Layout.fillWidth: true
                    sourceComponent: conditionMenu
                }

                AppText {
                    objectName: "valueLabel"
                    visible: !!root.page && (!root.page.hasField || root.page.showsValue)
                    Layout.alignment: root.page && root.page.fieldKind === root.kLocation ? Qt.AlignTop : Qt.AlignVCenter
                    Layout.topMargin: root.page && root.page.fieldKind === root.kLocation ? 10 : 0
                    text: root.t("collections.filter_config.value")
                    color: Theme.colors.onSurfaceVariant
                }
                Loader {
                    objectName: "fullValueCell"
                    visible: !!root.page && (!root.page.hasField || root.page.showsValue)
                    Layout.fillWidth: true
                    sourceComponent: valueInput
                }
            }

            Loader {
                Layout.fillWidth: true
                active: !!root.page && root.page.isExisting
                visible: active
                sourceComponent: ColumnLayout {
                    spacing: 8
                    CollectionDivider { Layout.fillWidth: true }
                    Item {
                        objectName: "deleteFilterRow"
                        Layout.fillWidth: true
                        implicitHeight: 44
                        function activate() { root.page.deleteFilter() }
                        RowLayout {
                            anchors.fill: parent
                            spacing: 12
                            AppIcon { name: "delete"; size: 20; color: Theme.colors.error }
                            AppText {
                                Layout.fillWidth: true
                                text: root.t("collections.filter_config.delete_filter")
                                color: Theme.colors.error
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: parent.activate()
                        }
                    }
                }
            }

            AppButton {
                objectName: "applyFilter"
                visible: !!root.page && !root.page.isExisting
                Layout.fillWidth: true
                isFullWidth: true
                text: root.t("common.apply")
                pressHandler: function () { root.page.applyFilter() }
            }
        }
    }

    // --- compact layout ---

    ColumnLayout {
        id: compactColumn
        visible: root.compact
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AppText {
                objectName: "compactHeader"
                Layout.fillWidth: true
                text: (root.page && root.page.hasField ? root.page.fieldName : "") + ":"
                textStyle: Theme.typography.titleMedium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppIconButton {
                label: root.t("common.delete")
                objectName: "compactDelete"
                visible: !!root.page && root.page.isExisting
                icon: "delete"
                buttonSize: 28
                pressHandler: function () { root.page.deleteFilter() }
            }
        }

        // The condition on its own line, the input below it (ranges and places).
        Loader {
            active: root.compact && !!root.page && root.page.showsConditionMenu
                    && (root.page.multiInput || !root.page.showsValue)
            visible: active
            sourceComponent: conditionMenu
        }
        Loader {
            objectName: "compactValueBelow"
            active: root.compact && !!root.page && root.page.multiInput
            visible: active
            Layout.fillWidth: true
            sourceComponent: valueInput
        }
        // Otherwise one row: the condition menu, then the input.
        RowLayout {
            visible: root.compact && !!root.page && !root.page.multiInput && root.page.showsValue
            Layout.fillWidth: true
            spacing: 8
            Loader {
                active: parent.visible && root.page.showsConditionMenu
                visible: active
                sourceComponent: conditionMenu
            }
            Loader {
                objectName: "compactValueBeside"
                active: parent.visible
                Layout.fillWidth: true
                sourceComponent: valueInput
            }
        }
    }
}
