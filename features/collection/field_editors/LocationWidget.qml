import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Collection

// The location field's editor and display: the stored address with a pin, and on editable
// fields the place picker in an anchored popover (wide screens) or a sheet (narrow ones).
// `state` is the editor's LocationWidgetState; `t` gives a text by its key.
Item {
    id: root

    required property var state
    property var t: function (key) { return key }
    property bool showAll: false

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    Component {
        id: displayRow
        // The pin, 4 apart from the address. As wide as the address when the host leaves
        // the width to the value (the gallery's cards), else the address fills the rest.
        Item {
            width: root.width
            implicitWidth: 18 + address.implicitWidth
            implicitHeight: Math.max(16, address.implicitHeight)
            AppIcon { name: "location_on"; size: 14; color: Theme.colors.onSurfaceVariant; y: 2 }
            AppText {
                id: address
                objectName: "locationAddress"
                x: 18
                width: parent.width - 18
                text: root.state.address
                wrapMode: root.showAll ? Text.Wrap : Text.NoWrap
                elide: root.showAll ? Text.ElideNone : Text.ElideRight
                maximumLineCount: root.showAll ? 1000 : 1
            }
        }
    }
    Component {
        id: emptyHint
        AppText {
            objectName: "locationEmpty"
            width: root.width
            text: root.t("common.empty")
            color: Theme.colors.onSurfaceVariant
            opacity: 0.6
        }
    }

    Loader {
        id: content
        width: root.width
        sourceComponent: root.state.hasValue ? displayRow : (root.state.editable ? emptyHint : null)
    }

    AppPopoverButton {
        id: popover
        objectName: "locationPopover"
        Accessible.name: root.state.hasValue ? root.state.address : root.t("common.empty")
        // A place shown only for reading has nothing to pick.
        disabled: !root.state.editable
        // On a narrow screen the same press opens the sheet instead.
        sheet: Responsive.isMobile ? bottomSheet : null
        onSheetRequested: { root.state.opened(); bottomSheet.open() }
        width: root.width
        height: root.height
        fixedWidth: Math.max(280, Math.min(360, root.width))
        maxHeight: 420
        contentComponent: Component {
            LocationPickerContent {
                width: popover.fixedWidth
                picker: root.state.makePicker(200)
                t: root.t
                showMap: true
                mapHeight: 200
            }
        }
        onOpened: root.state.opened()
        onClosed: root.state.closed()
    }

    AppModalBottomSheet {
        id: bottomSheet
        objectName: "locationSheet"
        onClosed: root.state.closed()
        // The loader sizes its picker to itself: the margins are the loader's.
        Loader {
            x: 16
            width: parent ? parent.width - 32 : 0
            // The keyboard goes into the picker when the sheet opens.
            focus: true
            active: bottomSheet.visible
            sourceComponent: LocationPickerContent {
                picker: root.state.makePicker(280)
                t: root.t
                showMap: true
                mapHeight: 280
            }
        }
    }
}
