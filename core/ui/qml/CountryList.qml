import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The searchable country list of the sheet: a search field above rows of flag,
// "name (dial code)" and a check on the chosen one.
Column {
    id: root

    property CountryCatalog catalog: null
    property string selectedCode
    property real listHeight: 360
    property string query
    readonly property var rows: catalog && catalog.loaded ? catalog.search(query) : []
    signal chosen(var country)

    spacing: 8

    AppInputField {
        objectName: "countrySearch"
        width: root.width
        type: InputStyle.Fill
        density: InputStyle.Compact
        hintText: "Search"
        prefixIcon: Component { AppIcon { name: "search"; size: 20; color: Theme.colors.onSurfaceVariant } }
        onChanged: function (text) { root.query = text.trim() }
    }
    AppListView {
        id: list
        objectName: "countryRows"
        width: root.width
        height: root.listHeight
        clip: true
        model: root.rows
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        delegate: Item {
            id: countryRow
            required property var modelData
            readonly property string shownName: modelData.name.length > 0 ? modelData.label : modelData.code
            width: list.width
            height: 44
            Accessible.role: Accessible.ListItem
            Accessible.name: shownName
            Accessible.selectable: true
            Accessible.selected: modelData.code === root.selectedCode.trim().toUpperCase()
            Accessible.onPressAction: root.chosen(modelData)
            Row {
                x: 16
                width: parent.width - 32
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                Text {
                    Accessible.ignored: true
                    text: parent.parent.modelData.flag
                    font.pixelSize: 20
                    font.family: "Noto Color Emoji"
                }
                AppText {
                    width: parent.width - 64
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                    text: countryRow.shownName
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: parent.parent.modelData.code === root.selectedCode.trim().toUpperCase()
                    name: "check"
                    size: 18
                    color: Theme.colors.primary
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.chosen(parent.modelData)
            }
        }
    }
}
