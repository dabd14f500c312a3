import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// A month calendar for one day. The header shows the month and year, with buttons for the
// month before and after; a tap on the month and year opens the list of years from
// `firstYear` to `lastYear`. Days before `firstDay` or after `lastDay` (each
// { year, month, day }, month from 1) cannot be chosen. A tap on a day reports it through
// `daySelected(year, month, day)`; the owner moves `selected` to it.
Item {
    id: root

    property var selected: ({ year: 2025, month: 1, day: 1 })
    property var today: ({ year: 2025, month: 1, day: 1 })
    property var firstDay: ({ year: 1900, month: 1, day: 1 })
    property var lastDay: ({ year: 2100, month: 1, day: 1 })
    readonly property int firstYear: firstDay.year
    readonly property int lastYear: lastDay.year
    // The month shown: month from 0, as the month grid counts.
    property int shownYear: selected.year
    property int shownMonth: selected.month - 1
    property bool yearListOpen: false

    signal daySelected(int year, int month, int day)

    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Calendar")
    implicitWidth: 7 * 44
    implicitHeight: header.height + 6 * 40 + weekRow.height + 8

    function dayKey(d) { return d.year * 10000 + d.month * 100 + d.day }
    function inRange(year, month, day) {
        const k = year * 10000 + month * 100 + day
        return k >= dayKey(firstDay) && k <= dayKey(lastDay)
    }
    function canPage(step) {
        const m = shownYear * 12 + shownMonth + step
        return m >= firstYear * 12 + firstDay.month - 1 && m <= lastYear * 12 + lastDay.month - 1
    }
    function page(step) {
        if (!canPage(step))
            return
        const m = shownYear * 12 + shownMonth + step
        shownYear = Math.floor(m / 12)
        shownMonth = m % 12
    }
    // A new selected day from the owner shows its month.
    onSelectedChanged: { shownYear = selected.year; shownMonth = selected.month - 1; cursor = selected }

    // The day the keyboard is on (Tab reaches the month as one stop, the arrows move by a day
    // or a week and page the month, Enter or Space picks the day).
    property var cursor: selected
    function moveCursor(days) {
        const d = new Date(cursor.year, cursor.month - 1, cursor.day + days)
        const next = { year: d.getFullYear(), month: d.getMonth() + 1, day: d.getDate() }
        if (!inRange(next.year, next.month, next.day))
            return
        cursor = next
        shownYear = next.year
        shownMonth = next.month - 1
    }
    function pickCursor() {
        if (inRange(cursor.year, cursor.month, cursor.day))
            daySelected(cursor.year, cursor.month, cursor.day)
    }

    RowLayout {
        id: header
        width: parent.width
        height: 44
        spacing: 0

        AbstractButton {
            objectName: "calendarYearToggle"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 12
            Accessible.name: Qt.locale().standaloneMonthName(root.shownMonth) + " " + root.shownYear
            Accessible.description: qsTr("Choose a year")
            Accessible.pressed: root.yearListOpen
            Accessible.onPressAction: root.yearListOpen = !root.yearListOpen
            onClicked: root.yearListOpen = !root.yearListOpen
            contentItem: Row {
                spacing: 4
                AppText {
                    Accessible.ignored: true
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: Theme.typography.titleMedium
                    text: Qt.locale().standaloneMonthName(root.shownMonth) + " " + root.shownYear
                }
                AppText {
                    Accessible.ignored: true
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.yearListOpen ? "▴" : "▾"
                    color: Theme.colors.onSurfaceVariant
                }
            }
            background: null
        }
        AppIconButton {
            objectName: "calendarPrevious"
            visible: !root.yearListOpen
            enabled: root.canPage(-1)
            icon: "chevron_left"
            label: qsTr("Previous month")
            // The button runs only a press handler; a click handler alone never fired.
            pressHandler: function () { root.page(-1) }
        }
        AppIconButton {
            objectName: "calendarNext"
            visible: !root.yearListOpen
            enabled: root.canPage(1)
            icon: "chevron_right"
            label: qsTr("Next month")
            pressHandler: function () { root.page(1) }
        }
    }

    DayOfWeekRow {
        id: weekRow
        visible: !root.yearListOpen
        anchors.top: header.bottom
        width: parent.width
        locale: Qt.locale()
        delegate: AppText {
            required property string shortName
            text: shortName
            horizontalAlignment: Text.AlignHCenter
            color: Theme.colors.onSurfaceVariant
            textStyle: Theme.typography.labelSmall
        }
    }

    MonthGrid {
        id: grid
        objectName: "calendarMonthGrid"
        visible: !root.yearListOpen
        anchors.top: weekRow.bottom
        anchors.topMargin: 4
        width: parent.width
        height: 6 * 40
        month: root.shownMonth
        year: root.shownYear
        locale: Qt.locale()
        activeFocusOnTab: true
        Keys.onLeftPressed: root.moveCursor(LayoutMirroring.enabled ? 1 : -1)
        Keys.onRightPressed: root.moveCursor(LayoutMirroring.enabled ? -1 : 1)
        Keys.onUpPressed: root.moveCursor(-7)
        Keys.onDownPressed: root.moveCursor(7)
        Keys.onReturnPressed: root.pickCursor()
        Keys.onEnterPressed: root.pickCursor()
        Keys.onSpacePressed: root.pickCursor()
        delegate: Item {
            id: cell
            required property int day
            required property int month
            required property int year
            required property bool today
            readonly property bool inMonth: month === grid.month
            readonly property bool chosen: year === root.selected.year && month + 1 === root.selected.month
                                           && day === root.selected.day
            readonly property bool allowed: root.inRange(year, month + 1, day)
            readonly property bool isToday: year === root.today.year && month + 1 === root.today.month
                                            && day === root.today.day
            readonly property bool atCursor: inMonth && year === root.cursor.year && month + 1 === root.cursor.month
                                             && day === root.cursor.day
            objectName: inMonth ? "calendarDay" + day : ""
            implicitWidth: 40
            implicitHeight: 40
            opacity: inMonth ? 1 : 0
            // The days of the months around are hidden, and read as nothing.
            Accessible.ignored: !inMonth
            Accessible.role: Accessible.Button
            Accessible.name: new Date(year, month, day).toLocaleDateString(Qt.locale(), Locale.LongFormat)
            Accessible.description: isToday ? qsTr("Today") : ""
            Accessible.focusable: inMonth && allowed
            Accessible.selectable: true
            Accessible.selected: chosen
            Accessible.onPressAction: activate()

            Rectangle {
                anchors.centerIn: parent
                width: 36
                height: 36
                radius: 18
                color: cell.chosen ? Theme.colors.primary : dayMouse.containsMouse ? Theme.colors.surfaceContainerHigh : "transparent"
                border.width: !cell.chosen && cell.isToday ? 1 : 0
                border.color: Theme.colors.primary
            }
            AppText {
                Accessible.ignored: true
                anchors.centerIn: parent
                text: cell.day
                color: cell.chosen ? Theme.colors.onPrimary
                                   : cell.allowed ? Theme.colors.onSurface : Theme.withAlpha(Theme.colors.onSurface, 97)
            }
            FocusRing {
                anchors.fill: undefined
                anchors.centerIn: parent
                width: 36
                height: 36
                cornerRadius: 18
                offset: 0
                shown: cell.atCursor && grid.activeFocus
            }
            MouseArea {
                id: dayMouse
                anchors.fill: parent
                hoverEnabled: true
                enabled: cell.inMonth && cell.allowed
                cursorShape: Qt.PointingHandCursor
                onClicked: root.daySelected(cell.year, cell.month + 1, cell.day)
            }
            // Lets tests and assistive tools pick a day.
            function activate() { if (enabled && inMonth && allowed) root.daySelected(year, month + 1, day) }
        }
    }

    GridView {
        id: years
        objectName: "calendarYearList"
        visible: root.yearListOpen
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        cellWidth: width / 4
        cellHeight: 44
        model: root.lastYear - root.firstYear + 1
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Years")
        onVisibleChanged: if (visible) positionViewAtIndex(root.shownYear - root.firstYear, GridView.Center)
        delegate: Item {
            id: yearCell
            required property int index
            readonly property int year: root.firstYear + index
            objectName: "calendarYear" + year
            width: years.cellWidth
            height: years.cellHeight
            Accessible.role: Accessible.Button
            Accessible.name: String(year)
            Accessible.selectable: true
            Accessible.selected: year === root.shownYear
            Accessible.onPressAction: activate()
            Rectangle {
                anchors.centerIn: parent
                width: 64
                height: 32
                radius: 16
                color: yearCell.year === root.shownYear ? Theme.colors.primary : "transparent"
            }
            AppText {
                Accessible.ignored: true
                anchors.centerIn: parent
                text: yearCell.year
                color: yearCell.year === root.shownYear ? Theme.colors.onPrimary : Theme.colors.onSurface
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: yearCell.activate()
            }
            function activate() {
                root.shownYear = year
                const first = root.firstYear * 12 + root.firstDay.month - 1
                const last = root.lastYear * 12 + root.lastDay.month - 1
                const m = Math.max(first, Math.min(last, year * 12 + root.shownMonth))
                root.shownMonth = m % 12
                root.yearListOpen = false
            }
        }
    }
}
