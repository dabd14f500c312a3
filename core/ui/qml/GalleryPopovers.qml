import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// Gallery sections for popovers, menus, the select popover and the country choosers.
// `showOpen` ("select", "menu", "anchored", "country", "phone") opens one of them at start
// so a screenshot shows it.
ColumnLayout {
    id: root
    spacing: Theme.spaceL

    property string showOpen: ""
    property var country: ({ value: "DE", label: "Germany", leading: "🇩🇪" })
    property string lastChoice: "nothing chosen yet"
    property string countryCode: "KE"

    function findNamed(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    readonly property var countries: [
        { label: "A", isHeader: true }, { value: "AL", label: "Albania", leading: "🇦🇱" },
        { value: "AT", label: "Austria", leading: "🇦🇹" },
        { label: "B", isHeader: true }, { value: "BE", label: "Belgium", leading: "🇧🇪" },
        { value: "BR", label: "Brazil", leading: "🇧🇷" },
        { label: "G", isHeader: true }, { value: "DE", label: "Germany", leading: "🇩🇪" },
        { value: "GH", label: "Ghana", leading: "🇬🇭" }, { value: "GR", label: "Greece", leading: "🇬🇷" }
    ]

    Timer {
        interval: 50
        running: root.showOpen.length > 0
        onTriggered: {
            if (root.showOpen === "select")
                select.controller.open()
            else if (root.showOpen === "menu")
                menu.open()
            else if (root.showOpen === "anchored")
                button.openPopover()
        }
    }
    // The country choosers open once their list has loaded.
    Timer {
        interval: 20
        repeat: true
        running: root.showOpen === "country" || root.showOpen === "phone"
        onTriggered: {
            if (root.showOpen === "country" && countryField.active) {
                countryField.open()
                stop()
            }
            const phonePopover = root.findNamed(phoneInput, "phoneCountryPopup")
            if (root.showOpen === "phone" && phonePopover && phoneInput.rows.length > 0) {
                phonePopover.controller.open()
                stop()
            }
        }
    }

    GallerySection { title: "Popovers and menus" }
    AppText { text: "Last choice: " + root.lastChoice; color: Theme.colors.onSurfaceVariant }
    Flow {
        Layout.fillWidth: true
        spacing: Theme.spaceM

        AppSelectPopover {
            id: select
            width: 200
            height: 40
            title: "Select Country"
            searchHint: "Search"
            items: root.countries
            selectedItem: root.country
            onItemChosen: (item) => { root.country = item; root.lastChoice = item.label }
            SmoothRect {
                anchors.fill: parent
                radius: Theme.radiusM
                color: Theme.colors.surfaceContainerHigh
                AppText { anchors.centerIn: parent; text: root.country.leading + "  " + root.country.label }
            }
        }

        CountryPickerField {
            id: countryField
            width: 260
            selectedCode: root.countryCode
            hintText: "Choose a country"
            onCountryChosen: (code) => { root.countryCode = code; root.lastChoice = code }
        }

        AppPhoneInput {
            id: phoneInput
            width: 320
            hintText: "Phone number"
            number: "254712345678"
            onNumberEdited: (number) => root.lastChoice = number
        }

        AppPopupMenu {
            id: menu
            width: 160
            height: 40
            tooltip: "Account"
            minWidth: 240
            entries: [
                AppPopupMenuItem { text: "Profile"; leadingIcon: "person"; pressHandler: function () { root.lastChoice = "Profile" } },
                AppPopupSubmenu {
                    text: "Workspace"
                    leadingIcon: "workspaces"
                    AppPopupMenuItem { text: "Acme"; pressHandler: function () { root.lastChoice = "Acme" } }
                    AppPopupMenuItem { text: "Globex"; pressHandler: function () { root.lastChoice = "Globex" } }
                },
                AppPopupMenuItem { text: "Keep open"; leadingIcon: "push_pin"; closeOnActivate: false
                                   pressHandler: function () { root.lastChoice = "kept open" } },
                AppPopupMenuDivider {},
                AppPopupMenuCustom { component: Component { AppText { leftPadding: 12; height: 32; text: "Signed in as ada@example.org"; color: Theme.colors.onSurfaceVariant } } },
                AppPopupMenuItem { text: "Sign out"; leadingIcon: "logout"; textColor: Theme.colors.error }
            ]
            SmoothRect {
                anchors.fill: parent
                radius: 16
                color: Theme.colors.secondaryContainer
                AppText { anchors.centerIn: parent; text: "Account menu" }
            }
        }

        AppPopoverButton {
            id: button
            width: 160
            height: 40
            anchor: "under"
            fixedWidth: 260
            tooltip: "Reactions"
            onSelected: (value) => root.lastChoice = value
            onCanceled: root.lastChoice = "canceled"
            contentComponent: Component {
                Column {
                    property var popover: null
                    padding: 12
                    spacing: 8
                    AppText { text: "React"; textStyle: Theme.typography.titleMedium }
                    Row {
                        spacing: 8
                        Repeater {
                            model: ["👍", "❤️", "😂", "🎉"]
                            delegate: Rectangle {
                                required property string modelData
                                width: 48
                                height: 40
                                radius: 12
                                color: reactMouse.containsMouse ? Theme.colors.secondaryContainer : Theme.colors.surfaceContainerHigh
                                AppText { anchors.centerIn: parent; text: parent.modelData; font.pixelSize: 20 }
                                MouseArea {
                                    id: reactMouse
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: popover.done(parent.modelData)
                                }
                            }
                        }
                    }
                }
            }
            SmoothRect {
                anchors.fill: parent
                radius: Theme.radiusM
                color: Theme.colors.tertiaryContainer
                AppText { anchors.centerIn: parent; text: "Popover button" }
            }
        }
    }
}
