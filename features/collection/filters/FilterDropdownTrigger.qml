import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The face of every menu and date trigger of the filter pages: a thin outlined box with an
// optional leading glyph, one line of text cut with an ellipsis and, when `showChevron` is
// set, a small down chevron. With `entries` (each { label, icon, checked }) a tap opens a
// list under it; an entry reports `chosen(index)` and closes the list, or, with `checkable`,
// shows a check box and leaves the list open. Without entries a tap reports `pressed`.
Item {
    id: root

    property string text
    property bool muted: false
    property string leading
    //! The unreviewed glyph in the warning colour in place of `leading`.
    property bool leadingUnreviewed: false
    property bool showChevron: true
    property var entries: null
    property bool checkable: false
    property real listMaxHeight: 320
    readonly property bool isOpen: list.opened

    signal chosen(int index)
    signal pressed()

    function open() {
        if (root.entries !== null && root.entries.length > 0)
            list.open()
    }
    function close() { list.close() }

    implicitHeight: 36
    implicitWidth: Math.min(face.implicitWidth + 24, 320)

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: tap.pressed ? Theme.withAlpha(Theme.colors.onSurface, 20) : "transparent"
        border.width: Math.max(0.5, 1 / Screen.devicePixelRatio)
        border.color: Theme.colors.outline

        RowLayout {
            id: face
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 8
            spacing: 6
            AppIcon {
                visible: root.leading.length > 0 && !root.leadingUnreviewed
                name: root.leading
                size: 16
                color: Theme.colors.onSurfaceVariant
            }
            UnreviewedIcon {
                visible: root.leadingUnreviewed
                size: 16
            }
            AppText {
                objectName: "triggerText"
                Layout.fillWidth: true
                text: root.text
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.muted ? Theme.colors.onSurfaceVariant : Theme.colors.onSurface
            }
            AppIcon {
                visible: root.showChevron
                name: "keyboard_arrow_down"
                size: 18
                color: Theme.colors.onSurfaceVariant
            }
        }
    }

    MouseArea {
        id: tap
        objectName: "dropdownTrigger"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (root.entries !== null)
                root.open()
            else
                root.pressed()
        }
    }

    Popup {
        id: list
        objectName: "dropdownList"
        y: root.height + 4
        width: Math.max(root.width, 200)
        height: Math.min(column.implicitHeight + 16, root.listMaxHeight)
        padding: 8
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: PopoverCard { color: Theme.colors.surfaceContainer }

        AppListView {
            id: column
            anchors.fill: parent
            clip: true
            implicitHeight: contentHeight
            model: root.entries === null ? [] : root.entries
            boundsBehavior: Flickable.StopAtBounds
            delegate: Item {
                id: row
                required property int index
                required property var modelData
                objectName: "dropdownEntry" + index
                width: ListView.view.width
                height: 36
                // A choice can rebuild the entries, and this row with them: what it needs
                // afterwards is taken first.
                function activate() {
                    const popup = list
                    const keepOpen = root.checkable
                    root.chosen(row.index)
                    if (!keepOpen)
                        popup.close()
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: rowMouse.containsMouse ? Theme.withAlpha(Theme.colors.onSurface, 15) : "transparent"
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 8
                    AppCheckbox {
                        visible: root.checkable
                        value: row.modelData.checked === true
                        onChangeRequested: row.activate()
                    }
                    AppIcon {
                        visible: row.modelData.icon !== undefined && row.modelData.icon.length > 0
                        name: row.modelData.icon !== undefined ? row.modelData.icon : ""
                        size: 16
                        color: Theme.colors.onSurfaceVariant
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: row.modelData.label
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: row.activate()
                }
            }
        }
    }
}
