import QtQuick
import Pellum.Ui

// The list of a choice picker: one row per option or member, with a radio mark (one
// choice) or a check box (several), then the option's chip or the member's picture and
// name. A tap on a row reports its uid. Each row is one Tab stop that reads as a radio
// button or a check box named by its option, ticked as shown; Enter or Space picks it, the
// arrows move between the rows, and the keyboard starts on the first ticked row.
Column {
    id: root

    property var options: []
    property bool multi: false
    property bool persons: false
    readonly property bool desktop: Qt.platform.os === "linux" || Qt.platform.os === "windows" || Qt.platform.os === "osx"
    // The row the keyboard is on; it keeps its place when a tick makes the rows anew.
    property int cursor: Math.max(0, options.findIndex((option) => option.ticked))

    signal tapped(string uid)

    function focusRow(index) {
        const row = rows.itemAt(index)
        if (row)
            row.forceActiveFocus(Qt.TabFocusReason)
    }

    topPadding: 4
    bottomPadding: 4

    Repeater {
        id: rows
        model: root.options
        delegate: Item {
            id: row
            required property var modelData
            required property int index
            objectName: "choiceRow" + index
            width: root.width
            height: content.implicitHeight + (root.desktop ? 8 : 24)
            focus: index === root.cursor
            activeFocusOnTab: true
            onActiveFocusChanged: if (activeFocus) root.cursor = index
            Accessible.role: root.multi ? Accessible.CheckBox : Accessible.RadioButton
            Accessible.name: modelData.label
            Accessible.checkable: true
            Accessible.checked: modelData.ticked === true
            Accessible.focusable: true
            Accessible.onPressAction: activate()
            Accessible.onToggleAction: activate()
            Keys.onReturnPressed: activate()
            Keys.onEnterPressed: activate()
            Keys.onSpacePressed: activate()
            Keys.onUpPressed: root.focusRow(index - 1)
            Keys.onDownPressed: root.focusRow(index + 1)

            function activate() { root.tapped(modelData.uid) }

            Rectangle {
                anchors.fill: parent
                color: rowMouse.containsMouse ? Theme.colors.surfaceContainerHigh : "transparent"
            }
            Row {
                id: content
                x: root.desktop ? 12 : 16
                width: parent.width - 2 * x
                anchors.verticalCenter: parent.verticalCenter
                spacing: root.desktop ? 8 : 12

                Loader {
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: root.multi ? checkMark : radioMark
                }
                // The row reads as its option: what it draws is not read again.
                AppAvatar {
                    Accessible.ignored: true
                    visible: root.persons
                    anchors.verticalCenter: parent.verticalCenter
                    size: root.desktop ? 32 : 36
                    name: row.modelData.label
                    imageUrl: row.modelData.imageUrl
                    backgroundColor: Formats.nameColor(row.modelData.label)
                    foregroundColor: Formats.luminance(Formats.nameColor(row.modelData.label)) > 0.5 ? "#1E1E1E" : "white"
                }
                AppText {
                    Accessible.ignored: true
                    visible: root.persons
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, content.width - x)
                    text: row.modelData.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                OptionChip {
                    readsLabel: false
                    visible: !root.persons
                    anchors.verticalCenter: parent.verticalCenter
                    label: row.modelData.label
                    colorName: row.modelData.color
                    index: row.modelData.index
                    maxWidth: Math.max(40, content.width - x)
                }
            }
            Component {
                id: radioMark
                Rectangle {
                    width: 18
                    height: 18
                    radius: 9
                    color: "transparent"
                    border.width: 2
                    border.color: row.modelData.ticked ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                    Rectangle {
                        anchors.centerIn: parent
                        visible: row.modelData.ticked
                        width: 9
                        height: 9
                        radius: 4.5
                        color: Theme.colors.primary
                    }
                }
            }
            Component {
                id: checkMark
                AppCheckbox {
                    width: 22
                    height: 22
                    // The row is the check box the keyboard and a screen reader meet.
                    activeFocusOnTab: false
                    Accessible.ignored: true
                    value: row.modelData.ticked
                    sideColor: Theme.colors.outline
                    onChangeRequested: row.activate()
                }
            }
            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: row.activate()
            }
            FocusRing { offset: -2; cornerRadius: 4 }
        }
    }
}
