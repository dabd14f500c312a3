import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// Shows the picker that ContactPickerModal announces: a page over the whole window on the
// narrow shell, else a dialog of at most 480 x 640 over a 40 % black barrier. Closing it
// any way tells the modal, which ends the picker.
Item {
    id: root

    //! The shell's width class; the window's when unset.
    property bool narrow: Responsive.isMobile
    readonly property var picker: ContactPickerModal.picker

    onPickerChanged: {
        if (picker) {
            if (root.narrow)
                page.open()
            else
                dialog.open()
        } else {
            page.close()
            dialog.close()
        }
    }

    Popup {
        id: dialog
        objectName: "contactPickerDialog"
        parent: Overlay.overlay
        modal: true
        focus: true
        dim: true
        padding: 0
        anchors.centerIn: parent
        width: Math.min(480, (parent ? parent.width : 480) - 48)
        height: Math.min(640, (parent ? parent.height : 640) - 48)
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: ContactPickerModal.close()
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }
        background: Rectangle {
            color: Theme.colors.surfaceContainerLow
            radius: 16
            border.width: 0.6
            border.color: Theme.colors.outlineVariant
        }
        contentItem: Item {
            clip: true
            Loader {
                anchors.fill: parent
                active: dialog.visible && !!root.picker
                sourceComponent: ContactPickerView {
                    controller: root.picker
                    asDialog: true
                    onCloseRequested: dialog.close()
                }
            }
        }
    }

    Popup {
        id: page
        objectName: "contactPickerPage"
        parent: Overlay.overlay
        modal: true
        focus: true
        dim: false
        padding: 0
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        closePolicy: Popup.CloseOnEscape
        onClosed: ContactPickerModal.close()
        background: Rectangle { color: Theme.colors.surface }
        contentItem: Item {
            Loader {
                anchors.fill: parent
                active: page.visible && !!root.picker
                sourceComponent: ContactPickerView {
                    controller: root.picker
                    asPage: true
                    onCloseRequested: page.close()
                }
            }
        }
    }
}
