import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// Forwards the chat window's selected messages: a searchable, paged list of chats in a
// popover 340 wide at the pressed control, or a sheet of 75 % of the window's height on
// phone-sized windows; the send button forwards into the selected chat.
Item {
    id: root

    //! The chat window's state, which makes the picker and forwards.
    required property var windowState
    property var picker: null
    readonly property bool mobile: Responsive.isMobile

    // The messages to forward; empty: the window's selection.
    property var eventIds: []

    //! Opens the picker for the messages \a messages (event ids) instead of the selection.
    function openFor(anchor, messages) {
        open(anchor)
        eventIds = messages
    }
    //! Opens the picker with its top-left corner at \a anchor (window coordinates).
    function open(anchor) {
        eventIds = []
        picker = windowState.createForwardPicker()
        picker.search()
        if (mobile) {
            sheet.open()
        } else {
            popover.anchorAt = popover.parent.mapFromItem(null, anchor.x, anchor.y)
            popover.open()
        }
    }
    function send() {
        const chosen = picker
        popover.close()
        sheet.close()
        if (eventIds.length > 0)
            windowState.forwardEvents(chosen, eventIds)
        else
            windowState.forwardSelection(chosen)
    }

    Popup {
        id: popover
        objectName: "forwardPopover"
        parent: Overlay.overlay
        // Kept inside the window as the list fills and the popover grows: placed once at
        // opening, it would hang below a button near the window's bottom edge.
        property point anchorAt
        x: parent ? Math.max(8, Math.min(anchorAt.x, parent.width - width - 8)) : 0
        y: parent ? Math.max(8, Math.min(anchorAt.y, parent.height - height - 8)) : 0
        width: 340
        padding: 0
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            color: Theme.colors.surfaceContainerHigh
            radius: 16
            border.color: Theme.colors.outlineVariant
        }
        contentItem: Loader {
            active: popover.visible && root.picker !== null
            sourceComponent: PickerView { listHeight: 320; focusSearch: true }
        }
    }

    AppModalBottomSheet {
        id: sheet
        objectName: "forwardSheet"
        backgroundColor: Theme.colors.surfaceContainer
        ColumnLayout {
            width: parent.width
            height: (sheet.parent ? sheet.parent.height : 600) * 0.75
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 12
                AppText {
                    Layout.fillWidth: true
                    text: ChatTexts.t("chat.media_viewer.forward")
                    textStyle: Theme.typography.titleMedium
                }
                AppIconButton {
                    icon: "close"
                    tooltip: ChatTexts.t("common.close")
                    pressHandler: function () { sheet.close() }
                }
            }
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                active: sheet.visible && root.picker !== null
                sourceComponent: PickerView { listHeight: -1; focusSearch: false }
            }
        }
    }

    component PickerView: ChatRoomPickerList {
        id: view
        picker: root.picker
        namePrefix: "forward"
        // The send button never covers the last row.
        endSpace: picker.selectedRoomId !== "" ? 68 : 8
        rowDelegate: Component {
            ItemDelegate {
                id: row
                required property string roomId
                required property string name
                required property string colourSeed
                required property bool selected
                objectName: "forwardRoom"
                width: ListView.view.width
                leftPadding: 16
                rightPadding: 16
                topPadding: 8
                bottomPadding: 8
                background: Rectangle { color: row.hovered ? Theme.colors.surfaceContainerHighest : "transparent" }
                onClicked: view.picker.toggle(roomId)
                contentItem: RowLayout {
                    spacing: 8
                    ChatRoomPickerIdentity {
                        Layout.fillWidth: true
                        name: row.name
                        colourSeed: row.colourSeed
                    }
                    Rectangle {
                        objectName: "forwardMark"
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        radius: 10
                        color: row.selected ? Theme.colors.primary : "transparent"
                        border.width: 1
                        border.color: row.selected ? Theme.colors.primary : Theme.colors.outlineVariant
                        Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 150 } }
                        AppIcon {
                            anchors.centerIn: parent
                            visible: row.selected
                            name: "check"
                            size: 13
                            color: Theme.colors.onPrimary
                        }
                    }
                }
            }
        }
        AppButton {
            objectName: "forwardSend"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 16; rightMargin: 16; bottomMargin: 12 }
            visible: view.picker.selectedRoomId !== ""
            isFullWidth: true
            icon: "send"
            text: ChatTexts.t("chat.input.send")
            pressHandler: function () { root.send() }
        }
    }
}
