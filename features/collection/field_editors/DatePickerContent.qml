import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The date editor's picker: the header with the chosen day (and, for date-time fields,
// the 12-hour time editor), the month calendar, and "Clear" and "OK". Clear closes without
// a day; OK closes with the calendar's day. The hour and minute fields are named from the
// text table (`t`); AM and PM read as the two radio buttons they are.
Column {
    id: root

    property var editor: null
    property var picker
    property string clearText
    property string okText
    property var t: function (key) { return key }

    padding: 8
    spacing: 8

    Rectangle {
        objectName: "dateHeader"
        width: root.width - 16
        height: 40
        radius: 12
        color: "transparent"
        border.width: 0.25
        border.color: Theme.colors.outlineVariant

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 0
            AppText {
                objectName: "dateHeaderText"
                Layout.fillWidth: true
                text: root.editor ? root.editor.headerText : ""
            }
            Rectangle {
                visible: root.editor !== null && root.editor.datetime
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                width: 1
                height: 36
                color: Theme.colors.outlineVariant
            }
            Row {
                visible: root.editor !== null && root.editor.datetime
                spacing: 0
                TextField {
                    objectName: "hourField"
                    Accessible.name: root.t("a11y.hour")
                    width: 28
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    maximumLength: 2
                    validator: RegularExpressionValidator { regularExpression: /[0-9]{0,2}/ }
                    inputMethodHints: Qt.ImhDigitsOnly
                    padding: 0
                    background: null
                    text: root.editor ? root.editor.hourText : ""
                    onTextEdited: root.editor.hourText = text
                    font: Theme.typography.bodyMedium.font
                    color: Theme.colors.onSurface
                }
                AppText { text: ":"; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
                TextField {
                    objectName: "minuteField"
                    Accessible.name: root.t("a11y.minute")
                    width: 28
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    maximumLength: 2
                    validator: RegularExpressionValidator { regularExpression: /[0-9]{0,2}/ }
                    inputMethodHints: Qt.ImhDigitsOnly
                    padding: 0
                    background: null
                    text: root.editor ? root.editor.minuteText : ""
                    onTextEdited: root.editor.minuteText = text
                    font: Theme.typography.bodyMedium.font
                    color: Theme.colors.onSurface
                }
                Item { width: 4; height: 1 }
                Repeater {
                    model: [{ label: "AM", am: true }, { label: "PM", am: false }]
                    delegate: Rectangle {
                        id: half
                        required property var modelData
                        readonly property bool chosen: root.editor !== null && root.editor.am === modelData.am
                        objectName: "halfOfDay" + modelData.label
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(36, halfText.implicitWidth + 8)
                        height: 24
                        radius: 6
                        color: chosen ? Theme.colors.primary : "transparent"
                        activeFocusOnTab: true
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData.label
                        Accessible.checkable: true
                        Accessible.checked: chosen
                        Accessible.focusable: true
                        Accessible.onPressAction: activate()
                        Keys.onReturnPressed: activate()
                        Keys.onSpacePressed: activate()
                        AppText {
                            id: halfText
                            Accessible.ignored: true
                            anchors.centerIn: parent
                            text: half.modelData.label
                            textStyle: Theme.typography.labelSmall
                            color: half.chosen ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: half.activate()
                        }
                        function activate() { root.editor.am = modelData.am }
                        // Inside its edges: the two halves touch.
                        FocusRing { offset: 0; cornerRadius: 6 }
                    }
                }
            }
        }
    }

    Rectangle {
        width: root.width - 16
        height: calendar.implicitHeight
        radius: 12
        clip: true
        color: "transparent"
        border.width: 0.5
        border.color: Theme.colors.outlineVariant
        AppMonthCalendar {
            id: calendar
            objectName: "dateCalendar"
            anchors.fill: parent
            readonly property var e: root.editor
            selected: e ? { year: e.selectedYear, month: e.selectedMonth, day: e.selectedDay } : { year: 2025, month: 1, day: 1 }
            today: e ? { year: e.todayYear, month: e.todayMonth, day: e.todayDay } : selected
            firstDay: ({ year: 1900, month: 1, day: 1 })
            lastDay: ({ year: 2100, month: 1, day: 1 })
            onDaySelected: (year, month, day) => root.editor.selectDate(year, month, day)
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 8
        topPadding: 0
        bottomPadding: 6
        spacing: 6
        AppButton {
            objectName: "dateClear"
            type: AppButton.Text
            text: root.clearText
            pressHandler: () => { if (root.picker) root.picker.dismiss() }
        }
        AppButton {
            objectName: "dateOk"
            text: root.okText
            pressHandler: () => { if (root.picker) root.picker.done(true) }
        }
    }
}
