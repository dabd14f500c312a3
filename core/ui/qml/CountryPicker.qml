import QtQuick
import Pellum.Ui

// Makes its content choose a country when activated: the searchable select popover beside
// it on windows of 840 and wider, a bottom sheet below that. Shows the content unchanged
// while disabled or while no countries are loaded.
Item {
    id: root

    property string selectedCode
    property bool enabled: true
    default property alias content: holder.data
    readonly property var rows: catalog.loaded ? catalog.pickerRows() : []
    readonly property bool active: enabled && rows.length > 0
    signal countryChosen(string code)

    function open() {
        if (!active)
            return
        if (Responsive.isMobile)
            sheet.open()
        else
            popover.controller.open()
    }

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    CountryCatalog { id: catalog }

    AppSelectPopover {
        id: popover
        objectName: "countryPopup"
        anchors.fill: parent
        triggerEnabled: root.active && !Responsive.isMobile
        items: root.rows
        selectedItem: catalog.rowWithCode(root.rows, root.selectedCode, false)
        title: "Select Country"
        searchHint: "Search"
        onItemChosen: function (item) {
            if (item && !item.isHeader)
                root.countryChosen(item.value.code)
        }

        Item {
            id: holder
            anchors.fill: parent
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.active && Responsive.isMobile
        cursorShape: Qt.PointingHandCursor
        onClicked: root.open()
    }
    CountrySheet {
        id: sheet
        objectName: "countrySheet"
        catalog: catalog
        selectedCode: root.selectedCode
        onChosen: function (country) { root.countryChosen(country.code) }
    }
}
