import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// A searchable single choice opened from its content (the trigger). `items` are
// { value, label, leading (text drawn at size 20 before the label, such as a flag), isHeader } in
// display order; header rows group the items below them and cannot be chosen. Choosing a
// row emits `itemChosen(item)` and closes the panel; the close button, a tap outside or
// Escape close it without a choice.
AppPopoverBase {
    id: root

    property var items: []
    property var selectedItem: null
    property string title
    property string searchHint
    panelName: title

    signal itemChosen(var item)

    function sameChoice(a, b) {
        if (!a || !b)
            return false
        return a.value === b.value || JSON.stringify(a.value) === JSON.stringify(b.value)
    }

    popoverContent: Component {
        ColumnLayout {
            id: content
            objectName: "selectContent"
            property var popoverController: null
            property var marked: root.selectedItem
            readonly property alias search: searchModel
            readonly property alias searchField: field
            spacing: 0
            Component.onCompleted: Qt.callLater(() => { if (field.input) field.input.forceActiveFocus() })
            // The header's own margins count too, or a short list is cut off at the bottom.
            implicitHeight: header.implicitHeight + 2 * header.Layout.margins + fieldBox.implicitHeight
                + (searchModel.filteredItems.length > 0 ? list.contentHeight + 16 : 200)

            function choose(item) {
                marked = item
                root.itemChosen(item)
                if (popoverController)
                    popoverController.close()
            }

            SelectSearch {
                id: searchModel
                items: root.items
            }

            RowLayout {
                id: header
                Layout.fillWidth: true
                Layout.margins: 12
                AppText {
                    Layout.fillWidth: true
                    Accessible.role: Accessible.Heading
                    text: root.title
                    textStyle: Theme.typography.titleMedium
                    weight: 600
                    color: Theme.colors.onSurface
                    elide: Text.ElideRight
                }
                AppIconButton {
                    objectName: "selectClose"
                    icon: "close"
                    label: qsTr("Close")
                    buttonSize: 28
                    size: 20
                    color: Theme.colors.onSurfaceVariant
                    pressHandler: function() { if (content.popoverController) content.popoverController.close() }
                }
            }

            Item {
                id: fieldBox
                Layout.fillWidth: true
                implicitHeight: field.implicitHeight + 8
                AppInputField {
                    id: field
                    objectName: "selectSearchField"
                    x: 12
                    width: parent.width - 24
                    hintText: root.searchHint
                    autofocus: true
                    type: Responsive.isXs ? InputStyle.Fill : InputStyle.Outline
                    density: InputStyle.Compact
                    prefixIcon: Component {
                        AppIcon { name: "search"; size: 20; color: Theme.colors.onSurfaceVariant }
                    }
                    suffixIcon: Component {
                        AppIconButton {
                            visible: field.text.length > 0
                            objectName: "selectClear"
                            icon: "clear"
                            label: qsTr("Clear search")
                            buttonSize: 26
                            size: 18
                            color: Theme.colors.onSurfaceVariant
                            pressHandler: function() { field.text = ""; searchModel.search("") }
                        }
                    }
                    onChanged: (text) => searchModel.search(text)
                }
            }

            AppListView {
                id: list
                objectName: "selectList"
                Accessible.role: Accessible.List
                Accessible.name: root.title
                visible: searchModel.filteredItems.length > 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: searchModel.filteredItems
                delegate: Loader {
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    sourceComponent: modelData.isHeader ? headerRow : itemRow
                    property var row: modelData
                    property bool first: index === 0
                }
            }

            Item {
                objectName: "selectNoResults"
                visible: searchModel.filteredItems.length === 0
                Layout.fillWidth: true
                implicitHeight: 200
                Column {
                    anchors.centerIn: parent
                    spacing: 0
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "search_off"
                        size: 48
                        color: Theme.withAlpha(Theme.colors.onSurfaceVariant, 128)
                    }
                    Item { width: 1; height: 12 }
                    AppText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "No results found"
                        textStyle: Theme.typography.bodyLarge
                        weight: 500
                        color: Theme.colors.onSurfaceVariant
                    }
                    Item { width: 1; height: 4 }
                    AppText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Try a different search"
                        textStyle: Theme.typography.bodySmall
                        color: Theme.colors.onSurfaceVariant
                    }
                }
            }

            Component {
                id: headerRow
                Item {
                    implicitHeight: headerText.implicitHeight + (parent.first ? 4 : 8) + 4
                    AppText {
                        id: headerText
                        x: 12
                        y: parent.parent.first ? 4 : 8
                        width: parent.width - 24
                        text: parent.parent.row.label
                        textStyle: Theme.typography.labelMedium
                        weight: 600
                        color: "#979797"
                    }
                }
            }

            Component {
                id: itemRow
                Rectangle {
                    id: rowItem
                    readonly property var item: parent.row
                    readonly property bool isSelected: root.sameChoice(item, content.marked)
                    objectName: "selectRow"
                    implicitHeight: rowLayout.implicitHeight + 16
                    Accessible.role: Accessible.ListItem
                    Accessible.name: rowItem.item.label
                    Accessible.selectable: true
                    Accessible.selected: rowItem.isSelected
                    Accessible.onPressAction: content.choose(rowItem.item)
                    color: rowMouse.pressed ? Theme.withAlpha(Theme.colors.onSurface, 25)
                        : rowMouse.containsMouse ? Theme.withAlpha(Theme.colors.onSurface, 15) : "transparent"
                    RowLayout {
                        id: rowLayout
                        x: 12
                        width: parent.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Text {
                            visible: text.length > 0
                            Accessible.ignored: true
                            text: rowItem.item.leading !== undefined ? String(rowItem.item.leading) : ""
                            font.pixelSize: 20
                            font.family: "Noto Color Emoji"
                        }
                        AppText {
                            Layout.fillWidth: true
                            Accessible.ignored: true
                            text: rowItem.item.label
                            textStyle: Theme.typography.bodyMedium
                            weight: rowItem.isSelected ? 600 : 400
                            color: Theme.colors.onSurface
                            elide: Text.ElideRight
                        }
                        AppIcon {
                            visible: rowItem.isSelected
                            name: "check_rounded"
                            size: 20
                            color: "#0865FE"
                        }
                    }
                    MouseArea {
                        id: rowMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: content.choose(rowItem.item)
                    }
                }
            }
        }
    }
}
