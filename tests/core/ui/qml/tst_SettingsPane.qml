import QtQuick
import QtQuick.Layouts
import QtTest
import Pellum.Ui

Item {
    id: root
    width: 800
    height: 600

    Component {
        id: narrowPane
        SettingsPane {
            width: 255
            height: 500
            title: "Manage account"
            subtitle: "Manage your account credentials and services here."
            property alias card: card
            property alias row: row
            property alias zone: zone
            SettingsCard {
                id: card
                SettingsRow {
                    id: row
                    label: "Email address"
                    value: "ada.byron.lovelace@analytical-engines.example.com"
                }
            }
            SettingsDangerZone {
                id: zone
                heading: "Danger zone"
                description: "Once you delete your account, there is no going back."
                buttonLabel: "Delete account"
            }
        }
    }

    Component {
        id: widePane
        SettingsPane {
            width: 620
            height: 300
            property alias row: dateRow
            SettingsCard {
                SettingsRow { id: dateRow; label: "Created on"; value: "30 December 2026" }
            }
        }
    }

    TestCase {
        name: "SettingsPane"
        when: windowShown

        function test_a_narrow_pane_keeps_its_card_and_danger_zone_inside() {
            const pane = createTemporaryObject(narrowPane, root)
            waitForRendering(pane)
            const inner = pane.width - pane.leftPadding - pane.rightPadding
            verify(pane.card.width <= inner, "the card is " + pane.card.width + " wide in " + inner)
            verify(pane.zone.width <= inner, "the danger zone is " + pane.zone.width + " wide in " + inner)
            const button = findChild(pane.zone, "settingsDangerButton")
            verify(button.mapToItem(pane, button.width, 0).x <= pane.width - pane.rightPadding)
            const value = findChild(pane.row, "settingsRowValue")
            verify(value.truncated, "the long value is cut short: " + value.width + " of " + value.implicitWidth + " in a row of " + pane.row.width)
        }

        function test_a_value_with_room_shows_whole() {
            const pane = createTemporaryObject(widePane, root)
            waitForRendering(pane)
            const value = findChild(pane.row, "settingsRowValue")
            verify(!value.truncated, "the value is cut at " + value.width + " of " + value.implicitWidth)
        }
    }
}
