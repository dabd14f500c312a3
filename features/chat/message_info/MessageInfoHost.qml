import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// One opening of the seen-by list, made by MessageInfoScreen.open: a bottom sheet of 75 %
// of the window's height on the narrow shell, else a popover 360 wide by the pointer. It
// destroys itself once closed.
Item {
    id: root

    property string roomId
    property string eventId
    //! Where the popover points, in window coordinates.
    property point anchor: Qt.point(0, 0)
    property bool narrow: Responsive.isMobile
    signal closed()

    function show() {
        if (narrow)
            sheet.open()
        else
            popover.open().then(function () { root.finish() })
    }
    function finish() {
        root.closed()
        Qt.callLater(root.destroy)
    }

    AppModalBottomSheet {
        id: sheet
        objectName: "seenBySheet"
        readonly property real sheetHeight: (Overlay.overlay ? Overlay.overlay.height : 0) * 0.75
        maximumHeight: sheetHeight
        // The sheet's own smooth-cornered background draws nothing as a popup background
        // here; a rounded rectangle whose lower corners lie below the window stands in.
        background: Item {
            clip: true
            Rectangle {
                width: parent.width
                height: parent.height + radius
                radius: 24
                color: Theme.colors.surfaceContainerLow
            }
        }
        onClosed: root.finish()
        ColumnLayout {
            width: parent ? parent.width : 0
            height: sheet.sheetHeight
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.topMargin: 12
                Layout.rightMargin: 8
                Layout.bottomMargin: 8
                AppText {
                    Layout.fillWidth: true
                    text: ChatTexts.t("chat.seen_by")
                    textStyle: Theme.typography.titleMedium
                }
                AppIconButton {
                    objectName: "seenByClose"
                    icon: "close"
                    tooltip: ChatTexts.t("common.close")
                    pressHandler: function () { sheet.close() }
                }
            }
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                active: sheet.visible
                sourceComponent: MessageInfoList {
                    roomId: root.roomId
                    eventId: root.eventId
                }
            }
        }
    }

    AppPopover {
        id: popover
        objectName: "seenByPopover"
        fixedWidth: 360
        maxHeight: 400
        positionBuilder: area => ({ left: root.anchor.x, top: root.anchor.y,
                                    right: area.width - root.anchor.x, bottom: area.height - root.anchor.y })
        contentComponent: ColumnLayout {
            spacing: 0
            AppText {
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                Layout.bottomMargin: 4
                text: ChatTexts.t("chat.seen_by")
                textStyle: Theme.typography.bodyMediumEmphasized
            }
            MessageInfoList {
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                roomId: root.roomId
                eventId: root.eventId
                maxHeight: 360
            }
        }
    }
}
