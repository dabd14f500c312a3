import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Collection

// The file field's editor and display: the files as chips, and on editable fields a panel
// (an anchored popover on wide screens, a sheet on narrow ones) to add, open and remove
// files. `state` is the editor's FileWidgetState; `t` gives a text by its key.
Item {
    id: root

    required property var state
    property var t: function (key) { return key }

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    property int removing: -1

    function openAt(index) {
        if (root.state.opensInViewer(index)) {
            viewerPopup.viewer = root.state.makeViewer(index)
            viewerPopup.open()
        } else {
            root.state.openFile(index)
        }
    }
    function askRemove(index) {
        root.removing = index
        confirm.open()
    }

    // One file as a chip: its picture, or its icon and label.
    component FileChip: Rectangle {
        id: chip
        property var tile
        property bool withTooltip: false
        width: 80
        height: 26
        radius: 6
        color: Theme.colors.surfaceContainerHighest
        border.width: 1
        border.color: Theme.colors.outlineVariant
        clip: true
        Image {
            anchors.fill: parent
            anchors.margins: 1
            visible: chip.tile.picture !== ""
            source: chip.tile.picture
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize: Qt.size(160, 52)
        }
        Row {
            visible: chip.tile.picture === ""
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            spacing: 4
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: chip.tile.glyph
                size: 14
                color: Theme.colors.onSurfaceVariant
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 18
                text: chip.tile.label
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: Theme.typography.labelSmall
            }
        }
        HoverHandler { id: chipHover }
        ToolTip.visible: chip.withTooltip && chipHover.hovered
        ToolTip.text: chip.tile.label
    }

    component OverflowChip: Rectangle {
        id: more
        property int count: 0
        property string names
        width: badge.implicitWidth + 16
        height: 26
        radius: 6
        color: Theme.colors.surfaceContainerHighest
        border.width: 1
        border.color: Theme.colors.outlineVariant
        AppText {
            id: badge
            objectName: "fileOverflow"
            anchors.centerIn: parent
            text: "+" + more.count
            textStyle: Theme.typography.labelSmall
        }
        HoverHandler { id: moreHover }
        ToolTip.visible: moreHover.hovered
        ToolTip.text: more.names
    }

    Component {
        id: chips
        Flow {
            spacing: 6
            width: root.width > 0 ? root.width : implicitWidth
            Repeater {
                model: root.state.shownChips
                FileChip {
                    required property int index
                    tile: root.state.files[index]
                    withTooltip: root.state.chipTooltips
                }
            }
            OverflowChip {
                visible: root.state.overflowCount > 0
                count: root.state.overflowCount
                names: root.state.overflowTooltip
            }
        }
    }
    Component {
        id: emptyHint
        AppText {
            objectName: "fileEmpty"
            text: root.t("common.empty")
            color: Theme.colors.onSurfaceVariant
            opacity: 0.6
        }
    }

    Loader {
        id: content
        width: root.width
        sourceComponent: root.state.count === 0 ? (root.state.editable ? emptyHint : null) : chips
    }

    AppPopoverButton {
        id: popover
        objectName: "filePopover"
        Accessible.name: root.state.count === 0 ? root.t("common.empty")
                                                : root.state.files.map((file) => file.label).join(", ")
        // On a narrow screen the same press opens the sheet instead.
        sheet: Responsive.isMobile ? bottomSheet : null
        onSheetRequested: { root.state.popoverOpened(); bottomSheet.open() }
        width: root.width
        height: root.height
        fixedWidth: 320
        contentComponent: panel
        onOpened: root.state.popoverOpened()
        onClosed: root.state.popoverClosed()
    }

    AppModalBottomSheet {
        id: bottomSheet
        objectName: "fileSheet"
        maximumHeight: (parent ? parent.height : 600) * 0.75
        onClosed: root.state.popoverClosed()
        Loader {
            width: parent ? parent.width : 0
            height: bottomSheet.maximumHeight - 24
            // The keyboard goes into the picker when the sheet opens.
            focus: true
            sourceComponent: panel
            property bool inSheet: true
        }
    }

    Component {
        id: panel
        Column {
            id: panelColumn
            width: Responsive.isMobile ? (parent ? parent.width : 320) : 320
            spacing: 0
            Item {
                objectName: "fileAddRow"
                visible: root.state.addRowShown
                width: parent.width
                height: 44
                opacity: root.state.addEnabled ? 1 : 0.5
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                    spacing: 8
                    AppIcon { name: "add"; size: 20; color: Theme.colors.primary }
                    AppText { text: root.t("common.add"); color: Theme.colors.primary }
                }
                AppCircularProgress {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    size: 16
                    visible: root.state.picking && root.state.pendingCount === 0
                }
                AppIcon {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron_right"
                    size: 18
                    visible: !(root.state.picking && root.state.pendingCount === 0)
                    color: Theme.colors.onSurfaceVariant
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: root.state.addEnabled
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.state.pickFiles()
                }
            }
            AppDivider { visible: root.state.addRowShown; width: parent.width }
            GridView {
                id: grid
                objectName: "fileGrid"
                visible: root.state.count + root.state.pendingCount > 0
                width: parent.width
                height: Math.min(contentHeight + 8, 320)
                clip: true
                topMargin: 8
                leftMargin: 8
                readonly property real tileWidth: (width - 8 * 3) / 2
                cellWidth: tileWidth + 8
                cellHeight: tileWidth / 1.05 + 8
                model: root.state.count + root.state.pendingCount
                delegate: Item {
                    required property int index
                    readonly property bool isFile: index < root.state.count
                    width: grid.tileWidth
                    height: grid.tileWidth / 1.05
                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: Theme.colors.surfaceContainerHigh
                        border.width: 1
                        border.color: Theme.colors.outlineVariant
                        clip: true
                        Item {
                            id: thumb
                            anchors { left: parent.left; right: parent.right; top: parent.top; bottom: label.top; margins: 4 }
                            visible: isFile
                            Image {
                                anchors.fill: parent
                                visible: isFile && root.state.files[index].picture !== ""
                                source: isFile ? root.state.files[index].picture : ""
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                sourceSize: Qt.size(300, 300)
                            }
                            AppIcon {
                                anchors.centerIn: parent
                                visible: isFile && root.state.files[index].picture === ""
                                name: isFile ? root.state.files[index].glyph : ""
                                size: 40
                                color: Theme.colors.onSurfaceVariant
                            }
                        }
                        AppText {
                            id: label
                            visible: isFile
                            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 6 }
                            text: isFile ? root.state.files[index].label : ""
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textStyle: Theme.typography.labelSmall
                        }
                        AppCircularProgress {
                            objectName: "filePending"
                            anchors.centerIn: parent
                            size: 20
                            visible: !isFile
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: isFile
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.openAt(index)
                        }
                        Rectangle {
                            objectName: "fileRemove"
                            visible: isFile && root.state.editable
                            anchors { right: parent.right; top: parent.top; margins: 4 }
                            width: 22
                            height: 22
                            radius: 11
                            color: Theme.colors.surface
                            AppIcon { anchors.centerIn: parent; name: "close"; size: 14; color: Theme.colors.error }
                            MouseArea { anchors.fill: parent; onClicked: root.askRemove(index) }
                            Accessible.role: Accessible.Button
                            Accessible.name: root.t("common.remove")
                            Accessible.onPressAction: root.askRemove(index)
                        }
                    }
                }
            }
            AppText {
                visible: root.state.count + root.state.pendingCount === 0
                width: parent.width
                height: 56
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: root.t("common.no_items")
                color: Theme.colors.onSurfaceVariant
            }
        }
    }

    AppConfirmationDialog {
        id: confirm
        objectName: "fileRemoveConfirm"
        parent: Overlay.overlay
        title: root.t("common.delete_file.title")
        message: root.t("common.delete_file.message")
        confirmButtonText: root.t("common.remove")
        cancelButtonText: root.t("common.cancel")
        isDestructive: true
        icon: "delete"
        onAnswered: answer => {
            if (answer === true && root.removing >= 0)
                root.state.removeFile(root.removing)
            root.removing = -1
        }
    }

    Popup {
        id: viewerPopup
        objectName: "mediaViewerPopup"
        parent: Overlay.overlay
        property var viewer: null
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        focus: true
        dim: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        Overlay.modal: Rectangle {
            color: Theme.withAlpha(Theme.colors.scrim.a > 0 ? Theme.colors.scrim : "black", 138)
        }
        background: null
        padding: 0
        onClosed: {
            if (viewer)
                viewer.dispose()
            viewer = null
        }
        contentItem: Loader {
            active: viewerPopup.viewer !== null
            sourceComponent: MediaViewerDialog {
                viewer: viewerPopup.viewer
                t: root.t
                onCloseRequested: viewerPopup.close()
            }
        }
    }
}
