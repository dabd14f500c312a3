import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The collections section at "/home/collections": the header, then the grid of cards
// under the fill offer, or the network error, the empty view or the skeleton.
Item {
    id: root

    property var host: null
    //! The autopilot's host, for the mascot of watched collections.
    property var autopilotHost: null
    property bool sortByUnreviewed: false
    //! Whether the assistant is shown beside the screen; its ask button hides meanwhile.
    property bool assistantShown: false
    property bool narrow: Responsive.isMobile

    function t(key, arg) { return root.host ? root.host.t(key, arg === undefined ? "" : String(arg)) : key }

    function askDelete(uid) {
        AppDialog.showConfirmationDialog(root, {
            title: root.t("collections.settings_menu.delete_collection_dialog.title"),
            message: root.t("collections.settings_menu.delete_collection_dialog.message"),
            confirmButtonText: root.t("collections.settings_menu.delete_collection_dialog.confirm"),
            cancelButtonText: root.t("common.cancel"),
            isDestructive: true
        }).then(function (answer) {
            listState.confirmDelete(uid, answer === true)
        })
    }

    CollectionListState {
        id: listState
        host: root.host
        sortByUnreviewed: root.sortByUnreviewed
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.spaceXL
        anchors.rightMargin: Theme.spaceXL
        anchors.topMargin: Theme.spaceL
        spacing: Theme.spaceL

        // The header.
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceS
            // The title on the narrow shell; the desktop's sidebar names the section.
            Item {
                Layout.fillWidth: true
                visible: !root.narrow
            }
            AppText {
                Layout.fillWidth: true
                visible: root.narrow
                text: root.t("nav.collections")
                textStyle: Theme.typography.titleLarge
                weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AskAssistantButton {
                objectName: "collectionListAskAi"
                host: root.host
                source: "collection_list_header"
                assistantShown: root.assistantShown
                // Only the icon on the narrow shell, where the title needs the room.
                iconOnly: root.narrow
            }
            AppIconButton {
                objectName: "collectionListSearch"
                icon: "search"
                tooltip: root.t("search.title")
                pressHandler: function () { if (root.host) root.host.openSearch() }
            }
            AppIconButton {
                label: root.t("collections.new_collection")
                objectName: "collectionListAdd"
                icon: "add"
                pressHandler: function () { if (root.host) root.host.requestCreateForm("list") }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppListView {
                id: grid
                objectName: "collectionGrid"
                anchors.fill: parent
                visible: listState.body === CollectionListState.Grid
                readonly property int columns: listState.columnsFor(width)
                readonly property var cards: listState.cards
                clip: true
                spacing: 16
                boundsBehavior: Flickable.DragOverBounds
                bottomMargin: 8
                model: listState.rowsFor(cards.length, columns)
                header: FillOfferBanner {
                    width: grid.width
                    host: root.host
                    marginBottom: 16
                }
                onDragEnded: if (contentY < -72) listState.pullToRefresh()
                delegate: Item {
                    id: rowItem
                    required property int index
                    // The cards of a row take the height of the tallest one.
                    property real rowHeight: 0
                    width: grid.width
                    height: rowHeight
                    Row {
                        id: cells
                        spacing: 16
                        readonly property real cellWidth: (grid.width - (grid.columns - 1) * 16) / grid.columns
                        Repeater {
                            model: grid.columns
                            delegate: Item {
                                id: cell
                                required property int index
                                readonly property int position: rowItem.index * grid.columns + index
                                width: cells.cellWidth
                                height: rowItem.rowHeight
                                Loader {
                                    id: card
                                    anchors.fill: parent
                                    active: cell.position < grid.cards.length
                                    sourceComponent: CollectionListItem {
                                        card: grid.cards[cell.position]
                                        list: listState
                                        host: root.host
                                        autopilotHost: root.autopilotHost
                                        narrow: root.narrow
                                        onDeleteAsked: function (uid) { root.askDelete(uid) }
                                        onImplicitHeightChanged: rowItem.rowHeight = Math.max(rowItem.rowHeight, implicitHeight)
                                        Component.onCompleted: rowItem.rowHeight = Math.max(rowItem.rowHeight, implicitHeight)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            AppErrorUI {
                objectName: "collectionListError"
                anchors.centerIn: parent
                visible: listState.body === CollectionListState.NetworkError
                title: root.t("errors.network.title")
                subtitle: root.t("errors.network.subtitle")
                retryHandler: function () { listState.retry() }
            }

            ColumnLayout {
                objectName: "collectionListEmpty"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -40
                width: Math.min(parent.width, 420)
                visible: listState.body === CollectionListState.Empty
                spacing: Theme.spaceM
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    width: 64
                    height: 64
                    radius: Theme.radiusL
                    color: Theme.colors.primaryContainer
                    AppIcon {
                        anchors.centerIn: parent
                        name: "folder_open"
                        size: 32
                        color: Theme.colors.onPrimaryContainer
                    }
                }
                AppText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.t("collections.empty_state_title")
                    textStyle: Theme.typography.titleMedium
                    weight: Font.DemiBold
                }
                AppText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.t("collections.empty_state_description")
                    color: Theme.colors.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
                AppButton {
                    objectName: "collectionListCreate"
                    Layout.alignment: Qt.AlignHCenter
                    text: root.t("collections.create")
                    pressHandler: function () { if (root.host) root.host.requestCreateForm("empty_state") }
                }
            }

            CollectionListSkeleton {
                anchors.fill: parent
                visible: listState.body === CollectionListState.Skeleton
            }
        }
    }
}
