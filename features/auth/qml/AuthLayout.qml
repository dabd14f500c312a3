import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The frame of both sign-in screens: the brand above the content on compact windows, the
// brand beside a card on wide ones.
Item {
    id: root

    default property alias content: holder.data
    property bool showBackButton: false
    property var backAction: null
    readonly property bool compact: Responsive.isMobile
    readonly property color tint: Theme.dark ? Theme.colors.surfaceContainerLow : Theme.colors.surfaceContainerHigh

    AppScaffold {
        anchors.fill: parent
        backgroundColor: root.tint
    }

    Item {
        id: holder
        visible: false
    }

    ColumnLayout {
        anchors.fill: parent
        visible: root.compact
        spacing: 0
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            AppBrandMark { anchors.centerIn: parent; logoSize: 48; wordSize: 28; gap: 20 }
        }
        Item {
            id: compactSlot
            objectName: "compactSlot"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            implicitHeight: holder.children.length > 0 ? holder.children[0].implicitHeight : 0
        }
    }

    RowLayout {
        anchors.fill: parent
        visible: !root.compact
        spacing: 0
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            AppBrandMark { anchors.centerIn: parent; logoSize: 64; wordSize: 42; gap: 28 }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            SmoothRect {
                id: card
                anchors.fill: parent
                anchors.margins: 12
                color: Theme.colors.pageBackground
                radius: 16
                smoothing: 0.6
                Flickable {
                    id: wideSlot
                    objectName: "wideSlot"
                    anchors.fill: parent
                    anchors.margins: 32
                    contentHeight: Math.max(height, slotItem.height)
                    clip: true
                    Item {
                        id: slotItem
                        width: Math.min(450, wideSlot.width)
                        x: (wideSlot.width - width) / 2
                        y: Math.max(0, (wideSlot.height - height) / 2)
                        height: holder.children.length > 0 ? holder.children[0].implicitHeight : 0
                    }
                }
                AppIconButton {
                    objectName: "backButton"
                    visible: root.showBackButton
                    x: 20
                    y: 30
                    icon: "arrow_back"
                    filled: true
                    buttonSize: 32
                    color: Theme.colors.onSurface
                    backgroundColor: Theme.colors.surfaceDim
                    pressHandler: function () { if (typeof root.backAction === "function") root.backAction() }
                }
            }
        }
    }

    // One content item, moved to whichever layout is showing.
    function place() {
        if (holder.children.length === 0)
            return
        const item = holder.children[0]
        item.parent = root.compact ? compactSlot : slotItem
        item.width = Qt.binding(function () { return item.parent ? item.parent.width : 0 })
    }
    onCompactChanged: place()
    Component.onCompleted: place()
}
