import QtQuick
import Pellum.Ui

// A form field showing the chosen country (flag and name) with a drop-down arrow, or the
// hint while none is chosen; activating it chooses a country.
CountryPicker {
    id: root

    property string hintText
    readonly property var found: lookup.loaded ? lookup.country(selectedCode) : ({})
    readonly property bool hasCountry: found.code !== undefined

    implicitWidth: 320
    implicitHeight: 48

    CountryCatalog { id: lookup }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.colors.surfaceContainerLowest
        border.width: 1
        border.color: Theme.colors.outline
        opacity: root.enabled ? 1 : 0.6

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 56
            spacing: 8
            Text {
                visible: root.hasCountry
                text: root.hasCountry ? root.found.flag : ""
                font.pixelSize: 20
                font.family: "Noto Color Emoji"
            }
            AppText {
                objectName: "countryFieldText"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 36
                text: root.hasCountry ? (root.found.name.length > 0 ? root.found.name : root.found.code) : root.hintText
                color: root.hasCountry ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        AppIcon {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow_drop_down"
            size: 24
            color: Theme.colors.onSurfaceVariant
        }
    }
}
