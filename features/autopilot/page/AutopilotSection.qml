import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The autopilot page's body over its state: the network error view after a failed first
// load, the empty state before the autopilot was set up, else the pane with the status
// card, the tab row and the chosen tab's content.
Item {
    id: root

    property alias host: pageState.host
    property alias initialTab: pageState.initialTab
    property alias entryPoint: pageState.entryPoint
    property alias collection: pageState.collection
    property alias shown: pageState.shown
    property bool narrowShell: false
    //! The tabs' contents, made with `page`, `section`, `pane` and `narrowShell`.
    property Component tabs: null
    //! The tabs' contents as made, while the pane shows.
    property Item tabsItem: null
    readonly property AutopilotPageState state: pageState
    readonly property Item pane: bodyLoader.item && pageState.body === "pane" ? bodyLoader.item : null

    function t(key) { return root.host ? root.host.t(key) : key }
    //! Opens the get-started dialog with the page's chats.
    function openGetStarted() {
        const dialog = getStartedDialog.createObject(root)
        if (dialog)
            dialog.open()
    }

    //! Opens the autopilot's own settings.
    function openEdit() {
        const dialog = editDialog.createObject(root)
        if (dialog)
            dialog.open()
    }

    Component {
        id: editDialog
        AutopilotEditDialog {
            host: root.host
            narrowShell: root.narrowShell
        }
    }
    Component {
        id: getStartedDialog
        AutopilotGetStartedDialog {
            host: root.host
            page: pageState
            narrowShell: root.narrowShell
        }
    }

    AutopilotPageState {
        id: pageState
    }

    Loader {
        id: bodyLoader
        anchors.fill: parent
        sourceComponent: pageState.body === "error" ? errorView : pageState.body === "empty" ? emptyView : paneView
    }

    Component {
        id: errorView
        Item {
            NetworkErrorUI {
                objectName: "autopilotError"
                anchors.centerIn: parent
                retryHandler: function () { pageState.retry() }
            }
        }
    }
    Component {
        id: emptyView
        Item {
            AutopilotEmptyState {
                objectName: "autopilotEmpty"
                anchors.centerIn: parent
                width: parent.width
                host: root.host
                createCollection: !pageState.hasCollections && pageState.canCreateCollection()
                                  ? function () { pageState.createCollection() } : null
                getStarted: function () { root.openGetStarted() }
            }
        }
    }
    Component {
        id: paneView
        SettingsPane {
            id: pane
            objectName: "autopilotPane"
            title: root.t("nav.autopilot")
            showTitle: !root.narrowShell
            leftPadding: root.narrowShell ? 16 : 24
            rightPadding: root.narrowShell ? 16 : 24
            topPadding: root.narrowShell ? 0 : 24
            bottomPadding: 24

            AutopilotStatusCard {
                objectName: "autopilotStatusCard"
                Layout.fillWidth: true
                page: pageState
                narrowShell: root.narrowShell
                setUp: function () { root.openGetStarted() }
                configure: function () { root.openEdit() }
            }
            AutopilotTabRow {
                objectName: "autopilotTabRow"
                Layout.fillWidth: true
                page: pageState
            }
            // The tabs' contents.
            Loader {
                objectName: "autopilotTabContent"
                Layout.fillWidth: true
                sourceComponent: root.tabs
                onLoaded: {
                    // The pane first: a page given to tabs without their pane would make
                    // every line of a long history before the pane limits them to a screen.
                    item.section = root
                    item.pane = pane
                    item.narrowShell = Qt.binding(function () { return root.narrowShell })
                    item.page = pageState
                    root.tabsItem = item
                }
                Component.onDestruction: if (root.tabsItem === item) root.tabsItem = null
            }
        }
    }
}
