import QtQuick
import Pellum.Ui

// Makes its content choose a country when activated: a panel under it on windows of
// 840 and wider, a bottom sheet below that. Shows the content unchanged while disabled or
// while no countries are loaded.
Item {
    id: root

    property string selectedCode
    property bool enabled: true
    default property alias content: holder.data
    readonly property bool active: enabled && catalog.loaded && catalog.search("").length > 0
    signal countryChosen(string code)

    function open() {
        if (!active)
            return
        if (Responsive.isMobile)
            sheet.open()
        else
            popup.open()
    }

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    CountryCatalog { id: catalog }

    Item {
        id: holder
        anchors.fill: parent
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.active
        cursorShape: Qt.PointingHandCursor
        onClicked: root.open()
    }
    CountrySelectPopup {
        id: popup
        objectName: "countryPopup"
        y: root.height + 4
        catalog: catalog
        selectedCode: root.selectedCode
        onChosen: function (country) { root.countryChosen(country.code) }
    }
    CountrySheet {
        id: sheet
        objectName: "countrySheet"
        catalog: catalog
        selectedCode: root.selectedCode
        onChosen: function (country) { root.countryChosen(country.code) }
    }
}
