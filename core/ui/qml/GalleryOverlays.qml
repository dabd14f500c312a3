import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Pellum.Ui

// Gallery sections for the floating controls: tooltip, hover card and sheets. The
// tooltip and one card open by themselves so a screenshot shows them.
ColumnLayout {
    id: root
    spacing: Theme.spaceL

    GallerySection { title: "Tooltip and hover cards" }
    Row {
        spacing: Theme.spaceXXL
        Layout.preferredHeight: 220
        AppTooltip {
            id: tip
            objectName: "galleryTooltip"
            width: tipLabel.implicitWidth + 2 * Theme.spaceM
            height: 36
            message: "Tap a control to learn what it does. The bubble hides after four seconds."
            SmoothRect {
                anchors.fill: parent
                radius: Theme.radiusM
                color: Theme.colors.secondaryContainer
                AppText { id: tipLabel; anchors.centerIn: parent; text: "Tap for a tooltip" }
            }
        }
        HoverCardAnchor {
            id: hover
            width: chipLabel.implicitWidth + 2 * Theme.spaceM
            height: 36
            pinOnTap: true
            cardPadding: Theme.spaceL
            card: Component {
                Column {
                    property var handle: null
                    spacing: Theme.spaceXS
                    AppText { text: "Ada Lovelace"; textStyle: Theme.typography.titleMedium }
                    AppText { text: "ada@example.org"; color: Theme.colors.onSurfaceVariant }
                    AppText { text: "Hover shows this card; a tap pins it."; wrapMode: Text.Wrap; width: 260 }
                }
            }
            SmoothRect {
                anchors.fill: parent
                radius: Theme.radiusM
                color: Theme.colors.primaryContainer
                AppText { id: chipLabel; anchors.centerIn: parent; text: "Hover a contact" }
            }
        }
    }

    // Opened once the page is in its window (a popup needs one).
    Timer {
        interval: 50
        running: root.Window.window !== null
        onTriggered: {
            tip.show()
            hover.hoverState.anchorTapped()
        }
    }

    GallerySection { title: "Draggable sheet" }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 360
        color: Theme.colors.surfaceDim
        clip: true
        AppDraggableSheet {
            anchors.fill: parent
            initialSize: 0.7
            minSize: 0.1
            maxSize: 0.92
            snap: true
            snapSizes: [0.25, 0.5]
            innerList: sheetList
            header: AppText { text: "Chats in this record"; textStyle: Theme.typography.titleMedium; topPadding: Theme.spaceXL }
            AppListView {
                id: sheetList
                anchors.fill: parent
                model: 20
                delegate: AppText {
                    required property int index
                    width: ListView.view.width
                    height: 40
                    leftPadding: Theme.spaceL
                    text: "Chat " + (index + 1)
                }
            }
        }
    }
}
