import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The date dialog of the filter pages: the month calendar from 1 January 2000 to
// 1 January 2100 on the given day, with Cancel and OK. OK reports the chosen day through
// `picked(year, month, day)`; Cancel, Escape or a tap outside changes nothing.
Popup {
    id: root

    property var t: function (key) { return key }
    property var day: ({ year: 2025, month: 1, day: 1 })
    property var today: day
    property var chosenDay: day

    signal picked(int year, int month, int day)

    function openOn(start, now) {
        root.day = start
        root.chosenDay = start
        root.today = now
        root.open()
    }

    objectName: "filterDateDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 12
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: PopoverCard { color: Theme.colors.surfaceContainer; radius: 16 }

    ColumnLayout {
        spacing: 8
        AppMonthCalendar {
            objectName: "filterCalendar"
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight
            selected: root.chosenDay
            today: root.today
            firstDay: ({ year: 2000, month: 1, day: 1 })
            lastDay: ({ year: 2100, month: 1, day: 1 })
            onDaySelected: (year, month, day) => root.chosenDay = { year: year, month: month, day: day }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            AppButton {
                objectName: "filterDateCancel"
                type: AppButton.Text
                text: root.t("common.cancel")
                pressHandler: function () { root.close() }
            }
            AppButton {
                objectName: "filterDateOk"
                text: root.t("common.ok")
                pressHandler: function () {
                    root.picked(root.chosenDay.year, root.chosenDay.month, root.chosenDay.day)
                    root.close()
                }
            }
        }
    }
}
