import QtQuick
import QtQuick.Controls
import Pellum.Ui

// Where a picker editor's list or calendar opens: a popover anchored under the value on
// wide windows, a modal bottom sheet with a drag handle on narrow ones (xs, sm); either way
// the value is one button that a tap, Enter, Space or the accessible press opens. The
// content's root item is handed this picker when it declares `property var picker`, and
// closes it with `picker.done(value)`. The owner hears `opened`, then `selected(value)` or
// `canceled`, then `closed`, however it was closed.
Item {
    id: root

    default property alias trigger: holder.data
    property Component contentComponent: null
    property real popoverWidth: 220
    property real popoverRadius: 6
    property bool editable: true
    property bool asSheet: Responsive.isMobile
    //! What assistive technology reads for the trigger: the value it shows, or its hint.
    property string accessibleName
    readonly property bool isOpen: d.open

    signal opened()
    signal selected(var value)
    signal canceled()
    signal closed()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function open() {
        if (!editable || d.open)
            return
        if (asSheet) {
            d.open = true
            // A pick made while the sheet still slides up closes the sheet too.
            d.inSheet = true
            d.sheetValue = undefined
            root.opened()
            bottomSheet.open()
        } else {
            button.openPopover()
        }
    }
    function done(value) {
        if (!d.open)
            return
        if (d.inSheet) {
            d.sheetValue = value
            bottomSheet.close()
        } else {
            button.popover.done(value)
        }
    }
    function dismiss() { done(undefined) }

    QtObject {
        id: d
        property bool open: false
        property bool inSheet: false
        property var sheetValue: undefined
        function finish(value) {
            open = false
            inSheet = false
            if (value === undefined)
                root.canceled()
            else
                root.selected(value)
            root.closed()
        }
    }

    AppPopoverButton {
        id: button
        objectName: "pickerTrigger"
        anchors.fill: parent
        Accessible.name: root.accessibleName
        disabled: !root.editable
        sheet: root.asSheet ? bottomSheet : null
        onSheetRequested: root.open()
        fixedWidth: root.popoverWidth
        radius: root.popoverRadius
        elevation: 8
        contentComponent: Component {
            Loader {
                property var popover
                width: parent ? parent.width : root.popoverWidth
                sourceComponent: root.contentComponent
                onLoaded: if ("picker" in item) item.picker = root
            }
        }
        onOpened: { d.open = true; d.inSheet = false; root.opened() }
        onSelected: (value) => d.finish(value)
        onCanceled: d.finish(undefined)

        Item { id: holder; width: root.width; height: root.height }
    }

    AppModalBottomSheet {
        id: bottomSheet
        objectName: "editorSheet"
        maximumHeight: parent ? parent.height * 0.9 : 0
        backgroundColor: Theme.colors.surfaceContainer
        onClosed: if (d.open) d.finish(d.sheetValue)

        Column {
            width: parent.width
            Item {
                width: parent.width
                height: 24
                Rectangle {
                    anchors.centerIn: parent
                    width: 32
                    height: 4
                    radius: 2
                    color: Theme.colors.outlineVariant
                }
            }
            Flickable {
                width: parent.width
                height: Math.min(contentHeight, bottomSheet.maximumHeight - 24)
                contentHeight: sheetContent.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Loader {
                    id: sheetContent
                    width: parent.width
                    // The keyboard goes into the sheet's content as it would into the popover's.
                    focus: true
                    active: bottomSheet.visible
                    sourceComponent: root.contentComponent
                    onLoaded: if ("picker" in item) item.picker = root
                }
            }
        }
    }
}
