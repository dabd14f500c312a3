import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The strip of active filters above the records, over an ActiveFilterBarState made for
// `host` and `scope`: one chip per filter (its field's glyph, name and display text), the
// arrows that scroll the chips by 200 and the add button. A chip opens its filter's compact
// page in a popover under it, the add button the field picker; both apply at once. The bar
// is shown while a filter is active.
Item {
    id: root

    property var host: null
    property var scope: null
    readonly property alias bar: barState

    function t(key) { return root.host ? root.host.t(key) : key }

    // Scrolls the chip row by `distance`, animated; nothing before it is laid out.
    function scrollBy(distance) {
        const laidOut = chipRow.width > 0
        const target = ActiveFilterBarState.scrollTarget(chipRow.contentX, distance,
                                                         chipRow.contentWidth - chipRow.width, laidOut)
        scrollAnimation.stop()
        scrollAnimation.to = target
        scrollAnimation.start()
    }

    function openChip(index, anchor) {
        const page = barState.openChip(index)
        if (page === null)
            return
        popup.content = chipContent
        popup.anchorItem = anchor
        popup.open()
    }
    function openPicker() {
        if (barState.openPicker() === null)
            return
        popup.content = pickerContent
        popup.anchorItem = addButton
        popup.open()
    }

    visible: barState.shown
    implicitHeight: visible ? 36 : 0

    ActiveFilterBarState {
        id: barState
        host: root.host
        scope: root.scope
        onCloseRequested: popup.close()
    }

    NumberAnimation {
        id: scrollAnimation
        target: chipRow
        property: "contentX"
        duration: 250
        easing.type: Easing.OutCubic
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 4

        AppListView {
            id: chipRow
            objectName: "filterChips"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: ListView.Horizontal
            spacing: 6
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: barState.chips
            delegate: Rectangle {
                id: chip
                required property int index
                required property var modelData
                objectName: "filterChip" + index
                function activate() { root.openChip(chip.index, chip) }
                height: chipRow.height
                width: Math.min(chipFace.implicitWidth + 20, 240)
                radius: height / 2
                color: chipMouse.containsMouse ? Theme.colors.surfaceContainerHigh : Theme.colors.surfaceContainer
                RowLayout {
                    id: chipFace
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 4
                    AppIcon {
                        name: chip.modelData.icon
                        size: 14
                        color: Theme.colors.onSurfaceVariant
                    }
                    AppText {
                        objectName: "chipText"
                        Layout.fillWidth: true
                        textFormat: Text.StyledText
                        text: chip.modelData.display.length === 0
                              ? root.escaped(chip.modelData.name)
                              : root.escaped(chip.modelData.name) + ":&nbsp;&nbsp;<font color=\"" + Theme.colors.onSurfaceVariant
                                + "\">" + root.escaped(chip.modelData.display) + "</font>"
                        textStyle: Theme.typography.labelMedium
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                MouseArea {
                    id: chipMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: chip.activate()
                }
            }
        }
        AppIconButton {
            label: root.t("a11y.scroll_back")
            objectName: "scrollBack"
            icon: "chevron_left"
            buttonSize: 28
            pressHandler: function () { root.scrollBy(-200) }
        }
        AppIconButton {
            label: root.t("a11y.scroll_forward")
            objectName: "scrollForward"
            icon: "chevron_right"
            buttonSize: 28
            pressHandler: function () { root.scrollBy(200) }
        }
        AppIconButton {
            label: root.t("collections.add_filter")
            id: addButton
            objectName: "addFilterButton"
            icon: "add"
            buttonSize: 28
            pressHandler: function () { root.openPicker() }
        }
    }

    function escaped(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    Component {
        id: chipContent
        FilterConfigPage { page: barState.chipPage; t: root.t }
    }
    Component {
        id: pickerContent
        FilterFieldPicker { picker: barState.picker; t: root.t }
    }

    // The popover of a chip or of the add button: 320 wide, at most 420 high, under its
    // anchor.
    Popup {
        id: popup
        objectName: "filterPopover"
        property Component content: null
        property Item anchorItem: null
        parent: Overlay.overlay
        width: 320
        height: Math.min(loader.implicitHeight, 420)
        padding: 0
        x: {
            if (!anchorItem || !parent)
                return 0
            const p = anchorItem.mapToItem(parent, 0, 0)
            return Math.max(8, Math.min(p.x, parent.width - width - 8))
        }
        y: {
            if (!anchorItem || !parent)
                return 0
            return anchorItem.mapToItem(parent, 0, anchorItem.height + 4).y
        }
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: PopoverCard { color: Theme.colors.surfaceContainer; radius: 16 }
        onClosed: {
            loader.sourceComponent = null
            barState.popoverClosed()
        }
        onAboutToShow: loader.sourceComponent = content
        Flickable {
            anchors.fill: parent
            contentHeight: loader.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Loader {
                id: loader
                objectName: "popoverContent"
                width: parent.width
            }
        }
    }
}
