import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The country chooser on wider windows: a panel under its trigger with a title, a close
// button and the searchable list.
Popup {
    id: root

    property CountryCatalog catalog: null
    property string selectedCode
    property string title: "Select Country"
    signal chosen(var country)

    modal: true
    dim: false
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    width: 340
    padding: 12
    background: Rectangle {
        radius: 12
        color: Theme.colors.surfaceContainer
        border.width: 1
        border.color: Theme.colors.outlineVariant
    }
    contentItem: Column {
        spacing: 8
        Item {
            width: parent.width
            height: 32
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textStyle: Theme.typography.titleMedium
            }
            AppIconButton {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "close"
                pressHandler: function () { root.close() }
            }
        }
        CountryList {
            width: parent.width
            catalog: root.catalog
            selectedCode: root.selectedCode
            listHeight: 320
            onChosen: function (country) { root.chosen(country); root.close() }
        }
    }
}
