import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The chat picker as a popover 340 wide, under its anchor (above it unless `below`) and kept
// at least 8 from the window's sides: its title, the chats paged as the list nears its end,
// each with a tick that shows its place in the pick order, and the confirm button, which is
// disabled while nothing is picked. Confirm answers the chats picked; any other way of
// closing answers none. It destroys itself once closed.
Popup {
    id: root

    property AutopilotHost host: null
    property ChatScopePicker picker: null
    //! The item it hangs from.
    property Item anchorItem: null
    property bool below: true
    //! The avatars' request headers.
    property var imageHeaders: ({})

    readonly property real margin: 8
    readonly property rect anchorRect: anchorItem && parent
                                       ? anchorItem.mapToItem(parent, 0, 0, anchorItem.width, anchorItem.height)
                                       : Qt.rect(0, 0, 0, 0)

    objectName: "chatScopePickerPopover"
    parent: Overlay.overlay
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: 340
    height: Math.min(420, implicitHeight)
    x: Math.max(margin, Math.min(anchorRect.x, (parent ? parent.width : 0) - width - margin))
    y: below ? Math.min(anchorRect.y + anchorRect.height + 4, (parent ? parent.height : 0) - height - margin)
             : Math.max(margin, anchorRect.y - height - 4)
    padding: 12
    onClosed: {
        if (root.picker)
            root.picker.dismiss()
        root.destroy()
    }

    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
        border.width: 0.5
        border.color: Theme.colors.outlineVariant
    }

    contentItem: ColumnLayout {
        objectName: "chatScopePicker"
        spacing: 8
        AppText {
            objectName: "chatPickerTitle"
            Layout.fillWidth: true
            text: root.picker ? root.picker.title : ""
            textStyle: Theme.typography.titleMediumEmphasized
            elide: Text.ElideRight
        }
        AppListView {
            id: list
            objectName: "chatPickerRooms"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(300, Math.max(48, contentHeight))
            clip: true
            model: root.picker
            boundsBehavior: Flickable.StopAtBounds
            function reportScroll() {
                if (root.picker && height > 0)
                    root.picker.scrolled(contentY - originY, Math.max(0, contentHeight - height))
            }
            onContentYChanged: reportScroll()
            onContentHeightChanged: reportScroll()
            delegate: Rectangle {
                id: row
                required property string roomId
                required property string name
                required property string avatarUrl
                required property var avatarHeaders
                required property bool picked
                required property int order
                objectName: "chatPickerRoom_" + roomId
                width: ListView.view.width
                height: 44
                radius: 8
                color: rowHover.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
                Accessible.role: Accessible.CheckBox
                Accessible.name: name
                Accessible.checked: picked
                HoverHandler { id: rowHover }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.picker.toggle(row.roomId)
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 10
                    AppAvatar {
                        size: 28
                        name: row.name
                        imageUrl: row.avatarUrl
                        imageHeaders: row.avatarHeaders || root.imageHeaders
                        backgroundColor: Formats.nameColor(row.name ? row.name : row.roomId)
                        foregroundColor: Formats.nameForeground(row.name ? row.name : row.roomId)
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: row.name
                        textStyle: Theme.typography.bodyMedium
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        objectName: "chatPickerTick"
                        width: 20
                        height: 20
                        radius: 10
                        color: row.picked ? Theme.colors.primary : "transparent"
                        border.width: row.picked ? 0 : 1.5
                        border.color: Theme.colors.outline
                        AppText {
                            anchors.centerIn: parent
                            visible: row.picked
                            text: row.order
                            textStyle: Theme.typography.labelSmall
                            color: Theme.colors.onPrimary
                        }
                    }
                }
            }
            footer: Item {
                width: ListView.view ? ListView.view.width : 0
                height: root.picker && (root.picker.hasMore || root.picker.loadFailed) ? 40 : 0
                Spinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                    width: 16
                    height: 16
                    visible: !!root.picker && root.picker.hasMore && !root.picker.loadFailed
                }
                AppButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !!root.picker && root.picker.loadFailed
                    type: AppButton.Text
                    text: root.host ? root.host.t("common.retry") : "common.retry"
                    pressHandler: function () { root.picker.retry() }
                }
            }
        }
        AppButton {
            objectName: "chatPickerConfirm"
            Layout.fillWidth: true
            isFullWidth: true
            text: root.picker ? root.picker.confirmLabel : ""
            pressHandler: root.picker && root.picker.pickedCount > 0
                          ? function () { root.picker.confirm(); root.close() } : null
        }
    }
}
