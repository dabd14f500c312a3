import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The chat pickers' popover, over the whole overlay: 340 wide beside its anchor (above it,
// growing upwards, unless the picker opens below), a search field, the recent chats or the
// matches paged as the list scrolls, each with its tick, and the confirm button. A press
// outside it dismisses it.
Item {
    id: root

    //! The open picker (VarnelRoomPickerState); null hides the popover.
    property var picker: null
    property Item anchorItem: null
    //! The text table (`t`).
    property var texts: null

    objectName: "varnelChatPicker"
    visible: !!picker
    readonly property rect anchorRect: {
        if (!anchorItem || !visible || width <= 0)
            return Qt.rect(0, 0, 0, 0)
        const p = anchorItem.mapToItem(root, 0, 0)
        return Qt.rect(p.x, p.y, anchorItem.width, anchorItem.height)
    }
    readonly property bool placed: !!anchorItem && anchorRect.width > 0

    MouseArea {
        anchors.fill: parent
        onPressed: if (root.picker) root.picker.dismiss()
    }

    Rectangle {
        id: panel
        objectName: "varnelChatPickerPanel"
        width: 340
        height: Math.min(content.implicitHeight, root.height - 16)
        x: root.placed && root.picker
           ? root.picker.leftFor(root.anchorRect.x, root.anchorRect.x + root.anchorRect.width, root.width,
                                 root.LayoutMirroring.enabled || Qt.application.layoutDirection === Qt.RightToLeft)
           : Math.max(8, (root.width - width) / 2)
        y: {
            if (!root.placed || !root.picker)
                return Math.max(8, (root.height - height) / 2)
            const top = root.picker.below ? root.anchorRect.y + root.anchorRect.height + 8
                                          : root.anchorRect.y - 8 - height
            return Math.max(8, Math.min(top, root.height - height - 8))
        }
        radius: 16
        color: Theme.colors.surfaceContainer
        border.width: 1
        border.color: Theme.colors.outlineVariant
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            // The search field.
            Rectangle {
                Layout.fillWidth: true
                Layout.margins: 8
                implicitHeight: 36
                radius: 14
                color: Theme.colors.surfaceContainerHigh
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 4
                    spacing: 6
                    AppIcon {
                        name: "search"
                        size: 16
                        color: Theme.colors.onSurfaceVariant
                    }
                    TextField {
                        id: search
                        objectName: "varnelChatPickerSearch"
                        Layout.fillWidth: true
                        background: null
                        placeholderText: root.texts ? root.texts.t("chat.search_hint") : ""
                        font: Theme.typography.bodyMedium.font
                        color: Theme.colors.onSurface
                        text: root.picker ? root.picker.query : ""
                        onTextEdited: if (root.picker) root.picker.query = text
                    }
                    AppIconButton {
                        objectName: "varnelChatPickerClear"
                        visible: search.text.length > 0
                        icon: "close"
                        buttonSize: 28
                        label: root.texts ? root.texts.t("common.clear") : ""
                        pressHandler: function () { root.picker.query = "" }
                    }
                }
            }

            AppText {
                objectName: "varnelChatPickerRecent"
                visible: !!root.picker && root.picker.query.trim().length === 0
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                text: root.texts ? root.texts.t("chat.recent_chats") : ""
                textStyle: Theme.typography.labelSmall
                color: Theme.colors.onSurfaceVariant
            }

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 320

                Spinner {
                    anchors.centerIn: parent
                    visible: !!root.picker && list.count === 0 && root.picker.searching
                    implicitWidth: 20
                    implicitHeight: 20
                }
                AppText {
                    objectName: "varnelChatPickerEmpty"
                    anchors.centerIn: parent
                    visible: !!root.picker && list.count === 0 && !root.picker.searching
                    text: root.texts ? root.texts.t("chat.no_search_results") : ""
                    textStyle: Theme.typography.bodyMedium
                }
                AppListView {
                    id: list
                    objectName: "varnelChatPickerList"
                    anchors.fill: parent
                    clip: true
                    bottomMargin: 8
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.picker ? root.picker.rows : []
                    ScrollBar.vertical: ScrollBar {}
                    onContentYChanged: if (root.picker)
                                           root.picker.scrolled(contentY + height, contentHeight)
                    onContentHeightChanged: if (root.picker && contentHeight > 0)
                                                root.picker.scrolled(contentY + height, contentHeight)
                    delegate: ItemDelegate {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "varnelChatPickerRow" + index
                        width: ListView.view.width
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 8
                        bottomPadding: 8
                        function activate() { root.picker.toggle(modelData.roomId) }
                        onClicked: activate()
                        // The panel's own surface shows through; a hover or press tints it.
                        background: Rectangle {
                            color: row.down || row.hovered
                                   ? Theme.withAlpha(Theme.colors.onSurface, Theme.metrics.hoverOverlayAlpha)
                                   : "transparent"
                        }
                        contentItem: RowLayout {
                            spacing: 12
                            AppAvatar {
                                size: 36
                                name: row.modelData.name
                                imageUrl: row.modelData.avatarUrl
                                imageHeaders: row.modelData.avatarHeaders
                                backgroundColor: Formats.nameColor(row.modelData.avatarSeed)
                                foregroundColor: Formats.nameForeground(row.modelData.avatarSeed)
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                AppText {
                                    Layout.fillWidth: true
                                    text: row.modelData.name
                                    textFormat: Text.PlainText
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                    textStyle: Theme.typography.bodyMedium
                                }
                                AppText {
                                    objectName: "varnelChatPickerCount"
                                    visible: row.modelData.secondLine.length > 0
                                    Layout.fillWidth: true
                                    text: row.modelData.secondLine
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                    textStyle: Theme.typography.bodySmall
                                    color: Theme.colors.onSurfaceVariant
                                }
                            }
                            // The tick, changing over 150 ms.
                            Rectangle {
                                objectName: "varnelChatPickerTick"
                                Layout.leftMargin: 8
                                implicitWidth: 20
                                implicitHeight: 20
                                radius: 10
                                color: row.modelData.chosen ? Theme.colors.primary : "transparent"
                                border.width: 1
                                border.color: row.modelData.chosen ? Theme.colors.primary : Theme.colors.outlineVariant
                                Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 150 } }
                                AppIcon {
                                    anchors.centerIn: parent
                                    name: "check"
                                    size: 13
                                    color: row.modelData.chosen ? Theme.colors.onPrimary : "transparent"
                                }
                            }
                        }
                    }
                    footer: Item {
                        width: ListView.view ? ListView.view.width : 0
                        height: root.picker && root.picker.hasMore && list.count > 0 ? 40 : 0
                        Spinner {
                            anchors.centerIn: parent
                            visible: parent.height > 0
                            implicitWidth: 16
                            implicitHeight: 16
                        }
                    }
                }
            }

            AppButton {
                objectName: "varnelChatPickerConfirm"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 4
                Layout.bottomMargin: 12
                text: root.picker ? root.picker.confirmLabel : ""
                // No chat ticked: nothing to confirm.
                pressHandler: !!root.picker && root.picker.canConfirm ? function () { root.picker.confirm() } : null
            }
        }
    }

    // The search field takes the focus when the picker opens, except on small screens.
    onPickerChanged: if (picker && !Responsive.isMobile) Qt.callLater(function () { search.forceActiveFocus() })
}
