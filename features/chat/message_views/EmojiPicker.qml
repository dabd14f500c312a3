import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The full emoji picker: the category bar, the grid of emojis by category (the recent ones
// first) and the bottom bar whose search button turns it into a search field. Emojis that
// take skin tones offer their five toned forms on a long press or a right click.
Item {
    id: root
    objectName: "emojiPicker"

    property int columns: 7
    property real emojiSize: 26
    property color background: Theme.colors.surfaceContainer
    signal chosen(string emoji)

    readonly property alias model: grid.model
    readonly property real cell: Math.floor(width / columns)
    implicitWidth: 340
    implicitHeight: 320

    function choose(emoji) { root.chosen(pickerModel.choose(emoji)) }
    function search(text) {
        searching = true
        searchField.text = text
    }
    property bool searching: false

    Rectangle { anchors.fill: parent; color: root.background }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The category bar: the indicator follows the category at the top of the grid.
        Item {
            objectName: "emojiCategoryBar"
            visible: !root.searching
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 46 : 0
            Row {
                id: categoryRow
                anchors.fill: parent
                Repeater {
                    model: pickerModel.categories
                    delegate: Item {
                        required property var modelData
                        required property int index
                        objectName: "emojiCategory_" + index
                        width: categoryRow.width / Math.max(1, pickerModel.categories.length)
                        height: 44
                        AppIcon {
                            anchors.centerIn: parent
                            name: modelData.icon
                            size: 20
                            color: grid.currentCategory === index ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                        }
                        TapHandler {
                            onTapped: {
                                const row = pickerModel.rowOfCategory(index)
                                if (row >= 0)
                                    grid.positionViewAtIndex(row, ListView.Beginning)
                            }
                        }
                        ToolTip.visible: tipHover.hovered
                        ToolTip.text: modelData.name
                        ToolTip.delay: 600
                        HoverHandler { id: tipHover }
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData.name
                        Accessible.selectable: true
                        Accessible.selected: grid.currentCategory === index
                        Accessible.onPressAction: {
                            const row = pickerModel.rowOfCategory(index)
                            if (row >= 0)
                                grid.positionViewAtIndex(row, ListView.Beginning)
                        }
                    }
                }
            }
            Rectangle {
                objectName: "emojiCategoryIndicator"
                readonly property real slot: categoryRow.width / Math.max(1, pickerModel.categories.length)
                x: grid.currentCategory * slot
                y: 44
                width: slot
                height: 2
                color: Theme.colors.primary
                Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.colors.outlineVariant }
        }

        AppListView {
            id: grid
            objectName: "emojiGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: EmojiPickerModel { id: pickerModel; columns: root.columns; query: root.searching ? searchField.text : "" }
            readonly property int currentCategory: pickerModel.categoryOfRow(indexAt(0, contentY + 1))
            ScrollBar.vertical: ScrollBar {}

            delegate: Loader {
                id: row
                required property string rowKind
                required property string title
                required property var emojis
                required property var tones
                width: grid.width
                sourceComponent: rowKind === "header" ? headerRow : emojiRow
                Component {
                    id: headerRow
                    AppText {
                        height: 28
                        leftPadding: 8
                        verticalAlignment: Text.AlignBottom
                        text: row.title
                        textStyle: Theme.typography.labelSmall
                        color: Theme.colors.onSurfaceVariant
                    }
                }
                Component {
                    id: emojiRow
                    Row {
                        height: root.cell
                        Repeater {
                            model: row.emojis
                            delegate: Item {
                                id: cellItem
                                required property string modelData
                                required property int index
                                readonly property var skinTones: row.tones[index] || []
                                objectName: "emoji_" + modelData
                                width: root.cell
                                height: root.cell
                                Rectangle {
                                    anchors.fill: parent
                                    anchors.margins: 2
                                    radius: 8
                                    color: cellHover.hovered ? Theme.withAlpha(Theme.colors.onSurface, 20) : "transparent"
                                }
                                Text {
                                    anchors.centerIn: parent
                                    text: cellItem.modelData
                                    font.family: "Noto Color Emoji"
                                    font.pixelSize: root.emojiSize
                                }
                                Rectangle {
                                    visible: cellItem.skinTones.length > 0
                                    width: 4; height: 4; radius: 2
                                    anchors.right: parent.right; anchors.bottom: parent.bottom; anchors.margins: 4
                                    color: Theme.colors.outline
                                }
                                HoverHandler { id: cellHover }
                                TapHandler {
                                    acceptedButtons: Qt.LeftButton
                                    onTapped: root.choose(cellItem.modelData)
                                    onLongPressed: if (cellItem.skinTones.length > 0) tonePopup.openFor(cellItem)
                                }
                                TapHandler {
                                    acceptedButtons: Qt.RightButton
                                    onTapped: if (cellItem.skinTones.length > 0) tonePopup.openFor(cellItem)
                                }
                            }
                        }
                    }
                }
            }

            AppText {
                anchors.centerIn: parent
                visible: root.searching && grid.count === 0 && searchField.text.trim() !== ""
                text: qsTr("No emoji found")
                color: Theme.colors.onSurfaceVariant
            }
        }

        // The bottom bar: a search button, or the search field while searching.
        Item {
            objectName: "emojiBottomBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            Rectangle { width: parent.width; height: 1; color: Theme.colors.outlineVariant }
            AppIconButton {
                label: ChatTexts.t("common.search")
                objectName: "emojiSearchButton"
                visible: !root.searching
                anchors.left: parent.left
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                icon: "search"
                buttonSize: 36
                color: Theme.colors.onSurfaceVariant
                pressHandler: function () { root.searching = true; searchField.forceActiveFocus() }
            }
            RowLayout {
                visible: root.searching
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 8
                AppIconButton {
                    label: ChatTexts.t("common.back")
                    icon: "arrow_back"
                    buttonSize: 36
                    color: Theme.colors.onSurfaceVariant
                    pressHandler: function () { searchField.text = ""; root.searching = false }
                }
                TextField {
                    id: searchField
                    objectName: "emojiSearchField"
                    placeholderText: qsTr("Search")
                    Layout.fillWidth: true
                    background: null
                    color: Theme.colors.onSurface
                }
            }
        }
    }

    // The skin tones of one emoji: the base and its five toned forms.
    Popup {
        id: tonePopup
        objectName: "emojiSkinTones"
        property string base
        property var choices: []
        function openFor(cellItem) {
            base = cellItem.modelData
            choices = [cellItem.modelData].concat(cellItem.skinTones)
            const p = cellItem.mapToItem(root, 0, 0)
            x = Math.max(0, Math.min(root.width - width, p.x - width / 2 + cellItem.width / 2))
            y = Math.max(0, p.y - height - 4)
            open()
        }
        padding: 4
        background: Rectangle { radius: 10; color: Theme.colors.surfaceContainerHigh; border.color: Theme.colors.outlineVariant }
        contentItem: Row {
            Repeater {
                model: tonePopup.choices
                delegate: Item {
                    required property string modelData
                    objectName: "emojiTone_" + modelData
                    width: root.cell
                    height: root.cell
                    Text {
                        anchors.centerIn: parent
                        text: parent.modelData
                        font.family: "Noto Color Emoji"
                        font.pixelSize: root.emojiSize
                    }
                    TapHandler { onTapped: { tonePopup.close(); root.choose(parent.modelData) } }
                }
            }
        }
    }
}
