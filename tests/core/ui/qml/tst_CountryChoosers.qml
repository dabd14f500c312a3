import QtQuick
import QtQuick.Window
import QtTest
import Pellum.Ui

Item {
    id: root

    Component {
        id: pickerWindow
        Window {
            property alias picker: picker
            property int contentClicks: 0
            visible: true
            height: 800
            CountryPicker {
                id: picker
                x: 20
                y: 20
                width: 240
                height: 40
                selectedCode: " de "
                Rectangle {
                    anchors.fill: parent
                    color: "grey"
                    MouseArea { anchors.fill: parent; onClicked: contentClicks += 1 }
                }
            }
        }
    }

    Component {
        id: phoneWindow
        Window {
            property alias input: input
            visible: true
            width: 1000
            height: 800
            AppPhoneInput {
                id: input
                x: 20
                y: 20
                width: 320
                label: "Phone"
            }
        }
    }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        name: "CountryChoosers"
        when: windowShown

        function widePicker() {
            const window = createTemporaryObject(pickerWindow, null, { width: 1000 })
            tryVerify(() => window.picker.active)
            return window
        }

        function openPanel(select, trigger) {
            mouseClick(trigger)
            tryVerify(() => select.controller.progress === 1)
            const content = findChild(select.panel, "selectContent")
            verify(content !== null)
            return content
        }

        function searchFor(content, query) {
            content.search.search(query)
            tryCompare(content.search, "query", query.trim(), 1000)
        }

        // The delegate of the filtered row with this label, scrolled into view.
        function rowWithLabel(content, label) {
            const rows = content.search.filteredItems
            const index = rows.findIndex((r) => r.label === label)
            verify(index >= 0, label)
            const list = findChild(content, "selectList")
            list.positionViewAtIndex(index, ListView.Contain)
            tryVerify(() => list.itemAtIndex(index) !== null && list.itemAtIndex(index).item !== null)
            return list.itemAtIndex(index).item
        }

        function test_wide_picker_lists_countries_under_letter_headers() {
            const window = widePicker()
            const select = findChild(window.picker, "countryPopup")
            const content = openPanel(select, window.picker)
            compare(select.title, "Select Country")
            compare(findChild(content, "selectSearchField").hintText, "Search")
            const rows = content.search.filteredItems
            verify(rows[0].isHeader)
            let header = ""
            let countries = 0
            for (const row of rows) {
                if (row.isHeader) {
                    verify(row.label !== header, "one header per letter: " + row.label)
                    header = row.label
                } else {
                    compare(row.label.charAt(0).toUpperCase(), header, row.label)
                    compare(row.leading, row.flag)
                    ++countries
                }
            }
            verify(countries > 200)
            compare(select.selectedItem.value.code, "DE")
            searchFor(content, "germ")
            const germany = rowWithLabel(content, "Germany (+49)")
            verify(germany.isSelected)
            searchFor(content, "ken")
            verify(!rowWithLabel(content, "Kenya (+254)").isSelected)
        }

        function test_search_narrows_the_rows_data() {
            return [
                { tag: "part of a name", query: "ken", labels: ["Kenya (+254)"] },
                { tag: "any case, trimmed", query: "  GERM ", labels: ["Germany (+49)"] },
                { tag: "a header matches itself", query: "K",
                  labels: ["K", "Kazakhstan (+7)", "Kenya (+254)", "Kiribati (+686)", "Kuwait (+965)", "Kyrgyzstan (+996)"] },
                { tag: "nothing", query: "zzq", labels: [] },
            ]
        }

        function test_search_narrows_the_rows(data) {
            const window = widePicker()
            const select = findChild(window.picker, "countryPopup")
            const content = openPanel(select, window.picker)
            searchFor(content, data.query)
            const labels = content.search.filteredItems.map((r) => r.label)
            for (const label of data.labels)
                verify(labels.indexOf(label) >= 0, label + " in " + labels)
            if (data.labels.length > 0)
                verify(labels.every((l) => data.labels.indexOf(l) >= 0 || l.toLowerCase().indexOf(data.query.trim().toLowerCase()) >= 0))
            else
                verify(findChild(content, "selectNoResults").visible)
        }

        function test_choosing_a_country_reports_its_code_and_closes() {
            const window = widePicker()
            const chosen = createTemporaryObject(spyComponent, root, { target: window.picker, signalName: "countryChosen" })
            const select = findChild(window.picker, "countryPopup")
            const content = openPanel(select, window.picker)
            searchFor(content, "ken")
            const kenya = rowWithLabel(content, "Kenya (+254)")
            // A short list still shows its rows in full.
            const list = findChild(content, "selectList")
            compare(list.height, list.contentHeight)
            mouseClick(kenya)
            compare(chosen.count, 1)
            compare(chosen.signalArguments[0][0], "KE")
            verify(!select.controller.isOpen)
            tryVerify(() => !select.controller.present)
        }

        function test_a_header_is_never_chosen() {
            const window = widePicker()
            const chosen = createTemporaryObject(spyComponent, root, { target: window.picker, signalName: "countryChosen" })
            const select = findChild(window.picker, "countryPopup")
            const content = openPanel(select, window.picker)
            searchFor(content, "K")
            const header = content.search.filteredItems.find((r) => r.label === "K")
            verify(header.isHeader)
            mouseClick(rowWithLabel(content, "K"))
            verify(select.controller.isOpen)
            // Even reported by hand, a header chooses nothing.
            select.itemChosen(header)
            compare(chosen.count, 0)
        }

        function test_narrow_picker_opens_the_sheet() {
            const window = createTemporaryObject(pickerWindow, null, { width: 600 })
            tryVerify(() => window.picker.active)
            const sheet = findChild(window.picker, "countrySheet")
            const select = findChild(window.picker, "countryPopup")
            mouseClick(window.picker)
            tryVerify(() => sheet.opened)
            verify(!select.controller.isOpen)
            compare(window.contentClicks, 0)
        }

        function test_disabled_picker_leaves_its_content_alone_data() {
            return [{ tag: "wide", width: 1000 }, { tag: "narrow", width: 600 }]
        }

        function test_disabled_picker_leaves_its_content_alone(data) {
            const window = createTemporaryObject(pickerWindow, null, { width: data.width })
            window.picker.enabled = false
            const select = findChild(window.picker, "countryPopup")
            tryVerify(() => select.items.length > 0)
            verify(!window.picker.active)
            mouseClick(window.picker)
            compare(window.contentClicks, 1)
            verify(!select.controller.isOpen)
            verify(!findChild(window.picker, "countrySheet").opened)
        }

        function choosePhoneCountry(input, query, label) {
            const select = findChild(input, "phoneCountryPopup")
            const content = openPanel(select, findChild(input, "phoneCountrySelector"))
            searchFor(content, query)
            mouseClick(rowWithLabel(content, label))
            tryVerify(() => !select.controller.present)
        }

        function test_phone_country_choice_rewrites_and_validates_the_number() {
            const window = createTemporaryObject(phoneWindow, null)
            const input = window.input
            const edited = createTemporaryObject(spyComponent, root, { target: input, signalName: "numberEdited" })
            tryVerify(() => !input.phoneState.initializing && input.rows.length > 0)
            const select = findChild(input, "phoneCountryPopup")
            compare(select.title, "Select Country")
            // The current country's row, or the first country when it is not listed.
            const countries = input.rows.filter((r) => !r.isHeader)
            const expected = countries.find((r) => r.code === input.phoneState.countryCode) || countries[0]
            compare(select.selectedItem.value.code, expected.code)
            input.phoneState.editLocal("712345678")

            choosePhoneCountry(input, "united states", "United States (+1)")
            compare(findChild(input, "phoneDialCode").text, "+1")
            compare(input.number, "1712345678")
            tryVerify(() => input.errorText.length > 0)
            compare(select.selectedItem.value.code, "US")

            choosePhoneCountry(input, "ken", "Kenya (+254)")
            compare(findChild(input, "phoneDialCode").text, "+254")
            compare(input.number, "254712345678")
            compare(edited.signalArguments[edited.count - 1][0], "254712345678")
            tryCompare(input, "errorText", "")
            compare(findChild(input, "phoneLocalField").text, "712345678")
        }
    }
}
