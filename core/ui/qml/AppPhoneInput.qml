import QtQuick
import Pellum.Ui

// A phone number: a country selector (flag and dial code, opening the searchable country
// list) in front of the local number.
// `number` is the complete number, dial code and local digits with no "+" or separator;
// it is written on every change and split again when the caller sets another one.
Item {
    id: root

    property string number
    property string label
    property string hintText
    property bool isRequired: false
    property bool enabled: true
    property Component suffixIcon: null
    property int type: InputStyle.Fill
    readonly property alias phoneState: phone
    readonly property string errorText: phone.errorText
    readonly property var rows: catalog.loaded ? catalog.phoneRows() : []
    signal numberEdited(string number)

    implicitWidth: 320
    implicitHeight: field.implicitHeight
    onNumberChanged: phone.fullNumber = number

    PhoneNumberState {
        id: phone
        label: root.label
        required: root.isRequired
        Component.onCompleted: { fullNumber = root.number; start() }
        onFullNumberChanged: if (root.number !== fullNumber) root.number = fullNumber
        onEdited: function (value) { root.numberEdited(value) }
        onChanged: if (field.text !== localNumber) field.text = localNumber
    }
    CountryCatalog { id: catalog }
    TextFilter { id: digits; allowed: "[0-9]"; maxLength: phone.maxLength }

    AppInputField {
        id: field
        objectName: "phoneLocalField"
        width: root.width
        label: root.label
        isRequired: root.isRequired
        hintText: root.hintText
        errorText: phone.errorText
        enabled: root.enabled
        type: root.type
        density: InputStyle.Compact
        fieldType: InputStyle.Number
        inputFilter: digits
        suffixIcon: root.suffixIcon
        prefixIcon: Component {
            AppSelectPopover {
                id: popover
                objectName: "phoneCountryPopup"
                triggerEnabled: root.enabled && catalog.loaded
                items: root.rows
                selectedItem: catalog.rowWithCode(root.rows, phone.countryCode, true)
                title: "Select Country"
                searchHint: "Search"
                accessibleRole: Accessible.ComboBox
                accessibleName: selectedItem ? selectedItem.label : (phone.phoneCode.length > 0 ? phone.phoneCode : "+1")
                accessibleDescription: qsTr("Country code")
                onItemChosen: function (item) {
                    if (item && !item.isHeader)
                        phone.chooseCountry(item.value.code)
                }

                Item {
                    objectName: "phoneCountrySelector"
                    implicitWidth: selector.implicitWidth + 4
                    implicitHeight: 32
                    Row {
                        id: selector
                        x: 2
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 0
                        Item { width: 8; height: 1 }
                        Text {
                            Accessible.ignored: true
                            anchors.verticalCenter: parent.verticalCenter
                            text: phone.flag.length > 0 ? phone.flag : "\u{1F3F3}\u{FE0F}"
                            font.pixelSize: 20
                            font.family: "Noto Color Emoji"
                        }
                        Item { width: 4; height: 1 }
                        AppText {
                            objectName: "phoneDialCode"
                            Accessible.ignored: true
                            anchors.verticalCenter: parent.verticalCenter
                            text: phone.phoneCode.length > 0 ? phone.phoneCode : "+1"
                            textStyle: Theme.typography.bodyMedium
                        }
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow_drop_down"
                            size: 20
                            color: Theme.withAlpha(Theme.colors.primary, 200)
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 9; height: 24
                            color: "transparent"
                            Rectangle { x: 4; width: 1; height: 24; color: Theme.withAlpha(Theme.colors.outline, 128) }
                        }
                    }
                }
            }
        }
        onChanged: function (text) { phone.editLocal(text) }
    }
}
