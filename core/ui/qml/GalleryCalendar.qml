import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The month calendar: one on today, one limited to the filter pages' years, and one with
// its year list open.
ColumnLayout {
    id: root
    spacing: Theme.spaceL

    readonly property var now: new Date()
    readonly property var today: ({ year: now.getFullYear(), month: now.getMonth() + 1, day: now.getDate() })

    GallerySection { title: "Month calendar" }
    Flow {
        Layout.fillWidth: true
        spacing: Theme.spaceL

        Repeater {
            model: [
                { label: "1900 to 2100, today", first: 1900, years: false },
                { label: "2000 to 2100", first: 2000, years: false },
                { label: "year list", first: 1900, years: true },
            ]
            delegate: Column {
                required property var modelData
                spacing: Theme.spaceXS
                AppText { text: parent.modelData.label; color: Theme.colors.onSurfaceVariant }
                Rectangle {
                    width: 341 - 16
                    height: calendar.implicitHeight
                    radius: 12
                    color: "transparent"
                    border.width: 0.5
                    border.color: Theme.colors.outlineVariant
                    AppMonthCalendar {
                        id: calendar
                        objectName: "galleryCalendar"
                        anchors.fill: parent
                        today: root.today
                        selected: root.today
                        firstDay: ({ year: parent.parent.modelData.first, month: 1, day: 1 })
                        yearListOpen: parent.parent.modelData.years
                        onDaySelected: (year, month, day) => selected = { year: year, month: month, day: day }
                    }
                }
            }
        }
    }
}
