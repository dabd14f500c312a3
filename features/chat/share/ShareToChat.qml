import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Pellum.Ui
import Pellum.Features.Chat

// Sends a text and stored files prepared elsewhere into chats the user picks: a popover
// 340 wide at the control that opened it, or a sheet of 75 % of the height on phone-sized
// windows that takes all of it while the keyboard is up. Each chat row has its own send
// button, then shows whether the content arrived.
Item {
    id: root

    //! The sheet or popover closed.
    signal closed()

    property ShareToChatState share: null
    property bool editorOpen: false
    //! The waiting time's part of the running send, 0 to 1.
    property real delayFill: 0
    readonly property bool mobile: Responsive.isMobile
    readonly property real keyboardHeight: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0

    //! Opens the sheet. \a position is the control that opened it (an item) or a
    //! rectangle in the overlay's coordinates; \a files are stored-file maps; \a analytics
    //! describes where the share started, or is left out.
    function show(position, files, text, analytics) {
        if (share)
            return
        share = stateComponent.createObject(root)
        editorOpen = false
        delayFill = 0
        share.open(files || [], text || "", analytics === undefined ? null : analytics)
        if (mobile) {
            sheet.open()
            return
        }
        const overlay = popover.parent
        let at = Qt.point(8, 8)
        if (position && position.mapToItem !== undefined)
            at = position.mapToItem(overlay, 0, position.height)
        else if (position && position.x !== undefined)
            at = Qt.point(position.x, position.y + (position.height || 0))
        popover.x = Math.max(8, Math.min(at.x, overlay.width - popover.width - 8))
        popover.y = Math.max(8, Math.min(at.y, overlay.height - popover.implicitHeight - 8))
        popover.open()
    }
    function close() {
        popover.close()
        sheet.close()
    }
    function finish() {
        if (!share || popover.visible || sheet.visible)
            return
        const done = share
        share = null
        done.dispose()
        done.destroy()
        root.closed()
    }

    Component {
        id: stateComponent
        ShareToChatState {
            onErrorShown: key => Snackbars.showError(ChatTexts.t(key))
        }
    }
    Connections {
        target: root.share
        function onSendStateChanged() {
            if (root.share.sending && root.share.sendingRoomId !== "" && !fill.running && root.delayFill === 0) {
                fill.duration = root.share.waitMs
                fill.restart()
            } else if (!root.share.sending) {
                fill.stop()
                root.delayFill = 0
            }
        }
    }
    NumberAnimation { id: fill; target: root; property: "delayFill"; from: 0; to: 1 }

    Popup {
        id: popover
        objectName: "sharePopover"
        parent: Overlay.overlay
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
            active: popover.visible && root.share !== null
            sourceComponent: ShareView { maxListHeight: 320; focusSearch: true }
        }
        onClosed: root.finish()
    }

    AppModalBottomSheet {
        id: sheet
        objectName: "shareSheet"
        readonly property real available: parent ? parent.height : 600
        // The sheet's smooth-cornered background draws nothing as a pop-up background
        // here; a rounded rectangle whose lower corners lie below the window stands in.
        background: Item {
            clip: true
            Rectangle {
                width: parent.width
                height: parent.height + radius
                radius: 24
                color: Theme.colors.surfaceContainer
            }
        }
        maximumHeight: available
        onClosed: root.finish()
        ColumnLayout {
            id: sheetBody
            objectName: "shareSheetBody"
            width: parent.width
            height: root.keyboardHeight > 0 ? sheet.available : sheet.available * 0.75
            Behavior on height { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 12
                AppText {
                    Layout.fillWidth: true
                    text: ChatTexts.t("chat.share.title")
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
                Layout.bottomMargin: root.keyboardHeight
                active: sheet.visible && root.share !== null
                sourceComponent: ShareView { maxListHeight: -1; focusSearch: false }
            }
        }
    }

    component ShareView: ColumnLayout {
        id: view
        //! The chat list's height; not above 0: all the height left.
        property real maxListHeight: 320
        property bool focusSearch: true
        readonly property ShareToChatState share: root.share
        readonly property var picker: share.rooms
        spacing: 0
        implicitHeight: (roomsPart.visible ? roomsPart.implicitHeight : 0) + bottomPart.implicitHeight

        // The chats.
        Item {
            id: roomsPart
            Layout.fillWidth: true
            Layout.fillHeight: view.maxListHeight <= 0
            // In the sheet the list gives way when the keyboard leaves too little height.
            visible: view.maxListHeight > 0 || view.height - bottomPart.implicitHeight >= 140
            implicitHeight: roomsColumn.implicitHeight

            ChatRoomPickerList {
                id: roomsColumn
                anchors.fill: parent
                picker: view.picker
                namePrefix: "share"
                listHeight: view.maxListHeight
                focusSearch: view.focusSearch
                rowDelegate: RoomRow {
                    width: ListView.view.width
                }
            }
            // Files still downloading: the chats wait under a veil.
            Rectangle {
                objectName: "shareVeil"
                anchors.fill: parent
                visible: view.share.processing
                color: Theme.withAlpha(root.mobile ? Theme.colors.surfaceContainer : Theme.colors.surfaceContainerHigh, 230)
                MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons; onWheel: wheel => wheel.accepted = true }
                Column {
                    anchors.centerIn: parent
                    spacing: 8
                    Spinner { anchors.horizontalCenter: parent.horizontalCenter; width: 20; height: 20 }
                    AppText {
                        text: ChatTexts.t("chat.share.preparing")
                        textStyle: Theme.typography.bodySmall
                        color: Theme.colors.onSurfaceVariant
                    }
                }
            }
        }

        // The preview of what goes out, or its editor.
        Item {
            id: bottomPart
            Layout.fillWidth: true
            implicitHeight: (root.editorOpen ? editor.implicitHeight : preview.implicitHeight) + 16
            Behavior on implicitHeight { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
            clip: true

            Rectangle {
                id: preview
                objectName: "sharePreview"
                visible: !root.editorOpen
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 8 }
                implicitHeight: Math.max(52, previewRow.implicitHeight + 16)
                height: implicitHeight
                radius: 14
                color: Theme.colors.surfaceContainerLow
                RowLayout {
                    id: previewRow
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 10; rightMargin: 6 }
                    spacing: 10
                    ThumbStack {
                        visible: view.share.attachments.length > 0
                        attachments: view.share.attachments
                        color: Theme.colors.surfaceContainerLow
                    }
                    AppText {
                        objectName: "sharePreviewText"
                        Layout.fillWidth: true
                        text: view.share.previewText
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        textStyle: Theme.typography.bodyMedium
                    }
                    Spinner {
                        visible: view.share.processing
                        width: 18
                        height: 18
                    }
                    AppButton {
                        objectName: "shareEdit"
                        visible: !view.share.processing
                        type: AppButton.Text
                        text: ChatTexts.t("common.edit")
                        pressHandler: function () { root.editorOpen = true }
                    }
                }
            }

            ColumnLayout {
                id: editor
                visible: root.editorOpen
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 8 }
                spacing: 6
                AppListView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 62
                    visible: view.share.attachments.length > 0
                    orientation: ListView.Horizontal
                    spacing: 7
                    clip: true
                    model: view.share.attachments
                    delegate: ComposerAttachmentTile {
                        required property var modelData
                        slot: modelData
                        controller: view.share
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    ComposerPill {
                        Layout.fillWidth: true
                        // Made when the editor opens, so that it takes the focus then.
                        Loader {
                            width: parent.width
                            active: root.editorOpen
                            sourceComponent: ComposerTextField {
                                objectName: "shareEditorField"
                                controller: view.share
                                hint: ChatTexts.t("chat.input.type_message")
                                autofocus: true
                            }
                        }
                    }
                    ComposerActionSlot {
                        identity: "done"
                        button: Component {
                            ComposerFilledButton {
                                objectName: "shareEditorDone"
                                icon: "check"
                                tooltip: ChatTexts.t("common.done")
                                tone: "tertiary"
                                identity: "done"
                                pressAction: function () { root.editorOpen = false }
                            }
                        }
                    }
                }
            }
        }
    }

    // One chat with its send button, progress ring or mark.
    component RoomRow: ItemDelegate {
        id: row
        required property string roomId
        required property string name
        required property string colourSeed
        readonly property ShareToChatState share: root.share
        readonly property bool sent: share !== null && share.sentRoomIds.indexOf(roomId) >= 0
        readonly property bool failed: share !== null && share.failedRoomIds.indexOf(roomId) >= 0
        readonly property bool running: share !== null && share.sendingRoomId === roomId
        objectName: "shareRoom"
        leftPadding: 16
        rightPadding: 16
        topPadding: 8
        bottomPadding: 8
        background: null
        contentItem: RowLayout {
            spacing: 8
            ChatRoomPickerIdentity {
                Layout.fillWidth: true
                name: row.name
                colourSeed: row.colourSeed
            }
            Row {
                objectName: "shareSent"
                visible: row.sent
                spacing: 4
                AppIcon { name: "check"; size: 16; color: Theme.colors.primary; anchors.verticalCenter: parent.verticalCenter }
                AppText { text: ChatTexts.t("chat.sent"); color: Theme.colors.primary; textStyle: Theme.typography.labelMedium }
            }
            Row {
                objectName: "shareFailed"
                visible: !row.sent && row.failed
                spacing: 4
                AppIcon { name: "error"; size: 16; color: Theme.colors.error; anchors.verticalCenter: parent.verticalCenter }
                AppText { text: ChatTexts.t("chat.failed"); color: Theme.colors.error; textStyle: Theme.typography.labelMedium }
            }
            Shape {
                id: ring
                objectName: "shareRing"
                readonly property real value: root.delayFill * row.share.delayWeight
                                              + row.share.sendProgress * (1 - row.share.delayWeight)
                visible: !row.sent && !row.failed && row.running
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                layer.enabled: true
                layer.samples: 4
                ShapePath {
                    strokeColor: Theme.withAlpha(Theme.colors.primary, 51)
                    strokeWidth: 2.5
                    fillColor: "transparent"
                    PathAngleArc { centerX: 10; centerY: 10; radiusX: 8.75; radiusY: 8.75; startAngle: 0; sweepAngle: 360 }
                }
                ShapePath {
                    strokeColor: Theme.colors.primary
                    strokeWidth: 2.5
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        centerX: 10; centerY: 10; radiusX: 8.75; radiusY: 8.75
                        startAngle: -90; sweepAngle: 360 * Math.max(0, Math.min(1, ring.value))
                    }
                }
            }
            AppButton {
                objectName: "shareSend"
                readonly property bool allowed: row.share !== null && row.share.canSend
                visible: !row.sent && !row.failed && !row.running
                spacing: AppButton.Compact
                text: ChatTexts.t("chat.input.send")
                backgroundColor: allowed ? undefined : Theme.colors.surfaceContainerHighest
                buttonTextColor: allowed ? undefined : Theme.withAlpha(Theme.colors.onSurface, 153)
                pressHandler: allowed ? function () { row.share.send(row.roomId) } : null
            }
        }
    }
}
