import QtQuick
import Pellum.Ui

// The country chooser on mobile-sized windows: a bottom sheet with a search box and the
// list, at most 90 % of the window high.
AppModalBottomSheet {
    id: root

    property CountryCatalog catalog: null
    property string selectedCode
    signal chosen(var country)

    backgroundColor: Theme.colors.surfaceContainer
    maximumHeight: parent ? parent.height * 0.9 : 0

    Column {
        width: parent.width
        topPadding: 16
        bottomPadding: 16
        CountryList {
            x: 16
            width: parent.width - 32
            catalog: root.catalog
            selectedCode: root.selectedCode
            listHeight: Math.max(200, root.maximumHeight - 120)
            onChosen: function (country) { root.chosen(country); root.close() }
        }
    }
}
