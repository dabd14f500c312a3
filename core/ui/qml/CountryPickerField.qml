import QtQuick
import Pellum.Ui

// A form field showing the chosen country (flag and name) with a drop-down arrow, or the
// hint while none is chosen; activating it chooses a country.
CountryPicker {
    id: root

    property string hintText
    // The field's label as assistive technology reads it (the form shows it above the field).
    property string label
    readonly property var found: lookup.loaded ? lookup.country(selectedCode) : ({})
    readonly property bool hasCountry: found.code !== undefined
    readonly property string shownText: hasCountry ? (found.name.length > 0 ? found.name : found.code) : hintText

    implicitWidth: 320
    implicitHeight: 48
    // As a combo box: the shown choice is its name, the label describes it.
    activeFocusOnTab: active
    Accessible.role: Accessible.ComboBox
    Accessible.name: shownText
    Accessible.description: label
    Accessible.focusable: active
    Accessible.onPressAction: open()
    Keys.onReturnPressed: open()
    Keys.onSpacePressed: open()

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
                Accessible.ignored: true
                text: root.hasCountry ? root.found.flag : ""
                font.pixelSize: 20
                font.family: "Noto Color Emoji"
            }
            AppText {
                objectName: "countryFieldText"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 36
                Accessible.ignored: true
                text: root.shownText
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

    FocusRing { cornerRadius: 8 }
}
