import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Collection

// While the first page loads: two lines of placeholder cards in the gallery's grid. It
// scrolls but is not refreshed.
Flickable {
    id: root

    property real endInset: 0
    property bool mobileShell: false

    GalleryState {
        id: grid
        availableWidth: root.width
        endInset: root.endInset
        mobileShell: root.mobileShell
    }

    contentHeight: lines.height + grid.topMargin + grid.bottomMargin
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: lines
        x: grid.sideMargin
        y: grid.topMargin
        spacing: grid.gap
        Repeater {
            model: grid.skeletonLines
            delegate: Row {
                spacing: grid.gap
                Repeater {
                    model: grid.columnCount
                    delegate: Rectangle {
                        objectName: "skeletonCard"
                        width: grid.cardWidth
                        height: cover.height + bars.height + 16
                        radius: grid.cornerRadius
                        color: Theme.colors.surfaceBright
                        border.width: 0.5
                        border.color: Theme.colors.outlineVariant
                        clip: true
                        Rectangle {
                            id: cover
                            width: parent.width
                            height: grid.coverHeight
                            radius: grid.cornerRadius
                            color: Theme.colors.surfaceContainerHighest
                            // Square lower corners: the bars follow straight under it.
                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: Math.min(parent.height, grid.cornerRadius)
                                color: parent.color
                            }
                        }
                        Column {
                            id: bars
                            x: 8
                            y: cover.height + 8
                            width: parent.width - 16
                            spacing: 8
                            TableHeaderSkeletonBar { widthFraction: 0.5; height: 14; barColor: Theme.colors.surfaceContainerHigh }
                            TableHeaderSkeletonBar { widthFraction: 0.8; barColor: Theme.colors.surfaceContainerHigh }
                            TableHeaderSkeletonBar { widthFraction: 0.6; barColor: Theme.colors.surfaceContainerHigh }
                        }
                    }
                }
            }
        }
    }
}
