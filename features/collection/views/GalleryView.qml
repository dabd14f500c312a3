import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The open collection's page as cards: lines of equal-height cards in as many columns of
// at least 300 as fit (two at the least, one on the narrow shell), the skeleton while the
// first page loads, the empty or error view, and from 25 records the pagination bar after
// the grid, at the bottom when the grid is short. It can always be pulled to refresh.
Item {
    id: root

    property var host: null
    property var scope: null
    property bool mobileShell: false
    //! Width the side panel covers at the end; the cards use what is left.
    property real endInset: 0
    property var onOpenRecord: null
    property var onAddRecord: null
    readonly property alias galleryState: gallery

    GalleryState {
        id: gallery
        host: root.host
        scope: root.scope
        mobileShell: root.mobileShell
        availableWidth: root.width
        endInset: root.endInset
        onWarning: function (text) { Snackbars.showWarning(text) }
    }

    GallerySkeletonGrid {
        objectName: "gallerySkeleton"
        anchors.fill: parent
        visible: gallery.skeletonShown
        endInset: root.endInset
        mobileShell: root.mobileShell
    }
    CollectionRecordsEmptyView {
        objectName: "galleryEmptyView"
        anchors.fill: parent
        visible: gallery.emptyViewShown
        scope: root.scope
        host: root.host
        endInset: root.endInset
        onAddRecord: root.onAddRecord
    }
    CollectionLoadErrorView {
        objectName: "galleryErrorView"
        anchors.fill: parent
        visible: gallery.errorViewShown
        host: root.host
        onRetry: function () { root.scope.retry() }
    }

    Flickable {
        id: grid
        objectName: "galleryGrid"
        anchors.fill: parent
        visible: gallery.cardCount > 0
        clip: true
        readonly property real barHeight: pagination.visible ? pagination.implicitHeight : 0
        contentWidth: width
        contentHeight: Math.max(height, lines.height + gallery.topMargin + gallery.bottomMargin + barHeight)
        // Also when the cards do not fill the view, so a short page can be pulled too.
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        onDragEnded: if (contentY < -64) gallery.refresh()
        // Scrolls a card the keyboard moved to into view.
        function reveal(item) {
            const top = item.mapToItem(contentItem, 0, 0).y
            if (top < contentY)
                contentY = Math.max(0, top - gallery.gap)
            else if (top + item.height > contentY + height)
                contentY = Math.max(0, Math.min(contentHeight - height, top + item.height - height + gallery.gap))
        }

        Column {
            id: lines
            x: gallery.sideMargin
            y: gallery.topMargin
            spacing: gallery.gap
            Repeater {
                model: gallery.lines
                // Every card of a line is as tall as its tallest; empty slots keep the last
                // line's cards at the width and place of the others.
                delegate: RowLayout {
                    id: line
                    required property var modelData
                    spacing: gallery.gap
                    Repeater {
                        model: line.modelData
                        delegate: Item {
                            id: slot
                            required property int modelData
                            Layout.preferredWidth: gallery.cardWidth
                            Layout.fillHeight: true
                            implicitHeight: cardView.visible ? cardView.implicitHeight : 0
                            GalleryCard {
                                id: cardView
                                anchors.fill: parent
                                visible: slot.modelData >= 0
                                card: { gallery.contentVersion; return gallery.card(slot.modelData) }
                                selected: {
                                    if (!root.scope || !cardView.card)
                                        return false
                                    root.scope.selectedIds
                                    return root.scope.isSelected(cardView.card.uid)
                                }
                                coverHeight: gallery.coverHeight
                                cornerRadius: gallery.cornerRadius
                                host: root.host
                                onActiveFocusChanged: if (activeFocus) grid.reveal(cardView)
                                onOpened: if (root.onOpenRecord && cardView.card) root.onOpenRecord(cardView.card.uid)
                                onCheckRequested: function (checked) {
                                    if (cardView.card)
                                        gallery.setChecked(cardView.card.uid, checked)
                                }
                            }
                        }
                    }
                }
            }
        }

        CollectionPaginationBar {
            host: root.host
            id: pagination
            objectName: "galleryPagination"
            y: grid.contentHeight - height
            width: grid.width - root.endInset
            height: implicitHeight
            visible: gallery.paginationShown
            scope: root.scope
            mobile: root.mobileShell
        }
    }
}
