import QtQuick
import Pellum.Features.Chat
import Pellum.Features.Collection
import Pellum.Features.Assistant
import Pellum.Features.Autopilot
import Pellum.Features.AutopilotTabs
import Pellum.Features.Search
import Pellum.Ui
import Pellum.App.Shell

// One shell branch's page: the chat home for the chat branch, the collection list on
// "/home/collections", the collection screen for a collection's route (with the pages the
// narrow shell pushes for it), the global search on "/home/search", and the
// assistant on its own page, and the autopilot page on "/home/autopilot" (with the drafts
// queue the narrow shell pushes for it). On the narrow shell the collection pages show the assistant
// as a sheet of their own.
Loader {
    id: root

    property var router: null
    property int branchIndex: -1
    property var shell: null
    //! The shell's layer for pushed pages and sheets.
    property Item pageLayer: null
    readonly property var assistantHost: typeof appAssistant !== "undefined" ? appAssistant : null
    readonly property var autopilotHost: typeof appAutopilot !== "undefined" ? appAutopilot : null
    readonly property var collectionHost: typeof appCollections !== "undefined" ? appCollections : null
    readonly property bool collectionOpen: branchIndex === 2 && router && router.route === "collectionDetails"
    readonly property bool collectionList: branchIndex === 2 && router && router.location.split("?")[0] === "/home/collections"

    sourceComponent: branchIndex === 0 ? chatHome
                     : collectionOpen ? collectionTable
                     : collectionList ? collections
                     : branchIndex === 1 ? assistantPage
                     : branchIndex === 3 ? searchPage
                     : branchIndex === 4 ? autopilotPage
                     : branchIndex > 0 ? placeholder : null

    // "/home/search": the search as a page of its own, whose back button leaves it.
    Component {
        id: searchPage
        Rectangle {
            color: Theme.colors.surface
            GlobalSearch {
                anchors.fill: parent
                initialScope: "all"
                showBack: true
                showScopes: true
                onCloseRequested: if (root.router) root.router.popOrGo("/home/chat")
            }
        }
    }
    Component {
        id: chatHome
        // With a room open, the chat owns the assistant's sheet on the narrow shell.
        AssistantSheetPortal {
            shell: root.shell
            host: root.assistantHost
            router: root.router
            autopilotHost: root.autopilotHost
            collectionHost: root.collectionHost
            roomId: chatScreen.roomId
            ChatScreen {
                id: chatScreen
                anchors.fill: parent
                router: root.router
                branchIndex: root.branchIndex
                shell: root.shell
            }
        }
    }
    Component {
        id: collections
        AssistantSheetPortal {
            shell: root.shell
            host: root.assistantHost
            router: root.router
            autopilotHost: root.autopilotHost
            collectionHost: root.collectionHost
            CollectionListScreen {
                anchors.fill: parent
                host: typeof appCollections !== "undefined" ? appCollections : null
                autopilotHost: root.autopilotHost
                sortByUnreviewed: !!root.router && root.router.query.sortByUnreviewed === "true"
                assistantShown: !!root.shell && root.shell.shouldShowAiSidebar
            }
        }
    }
    Component {
        id: collectionTable
        AssistantSheetPortal {
            shell: root.shell
            host: root.assistantHost
            router: root.router
            autopilotHost: root.autopilotHost
            collectionHost: root.collectionHost
            collectionId: collectionScreen.collectionId
            CollectionScreen {
                id: collectionScreen
                anchors.fill: parent
                host: typeof appCollections !== "undefined" ? appCollections : null
                autopilotHost: root.autopilotHost
                collectionId: root.router && root.router.params ? (root.router.params.collectionId || "") : ""
                recordId: root.router && root.router.query ? (root.router.query.recordId || "") : ""
                unreviewed: !!root.router && root.router.query.unreviewed === "true"
                openSettings: !!root.router && root.router.query.settings === "true"
                assistantShown: !!root.shell && root.shell.shouldShowAiSidebar
            }
            // The narrow shell's settings sheet, and over it the record page.
            ShellPagePortal {
                pageLayer: root.pageLayer
                active: collectionScreen.screenState.settingsSheetShown && root.visible
                sheet: true
                page: collectionScreen.settingsSheet
                onClosed: collectionScreen.screenState.closePanel(true)
            }
            ShellPagePortal {
                pageLayer: root.pageLayer
                active: collectionScreen.screenState.recordPageShown && root.visible
                page: recordPageWithAssistant
                // The record view and its chats each bring their own back control.
                showBack: false
                onClosed: collectionScreen.screenState.closePanel(true)
            }
            // The record page, with the assistant's sheet over it for that record.
            Component {
                id: recordPageWithAssistant
                AssistantSheetPortal {
                    shell: root.shell
                    host: root.assistantHost
                    router: root.router
                    autopilotHost: root.autopilotHost
                    collectionHost: root.collectionHost
                    collectionId: collectionScreen.collectionId
                    recordId: collectionScreen.screenState.recordUid
                    Loader {
                        anchors.fill: parent
                        sourceComponent: collectionScreen.recordPage
                    }
                }
            }
        }
    }
    Component {
        id: assistantPage
        VarnelChat {
            mode: "fullscreen"
            host: root.assistantHost
            autopilotHost: root.autopilotHost
            collectionHost: root.collectionHost
            shell: root.shell
            router: root.router
        }
    }
    Component {
        id: autopilotPage
        Item {
            AutopilotScreen {
                id: autopilotScreen
                anchors.fill: parent
                host: root.autopilotHost
                tab: root.router && root.router.query ? (root.router.query.tab || "") : ""
                entry: root.router && root.router.query ? (root.router.query.entry || "") : ""
                collection: root.router && root.router.query ? (root.router.query.collection || "") : ""
                narrowShell: Responsive.isMobile
                openMenu: function () { if (root.shell) root.shell.toggleSidebarVisibility() }
                tabs: Component {
                    AutopilotTabs {
                        host: root.autopilotHost
                        collectionHost: typeof appCollections !== "undefined" ? appCollections : null
                    }
                }
            }
            // The narrow shell's drafts queue, a page of its own.
            ShellPagePortal {
                readonly property var tabs: autopilotScreen.section ? autopilotScreen.section.tabsItem : null
                pageLayer: root.pageLayer
                active: !!tabs && tabs.queue.pageShown && root.visible
                page: tabs ? tabs.queuePage : null
                // The queue's list, draft and chats each bring their own back control.
                showBack: false
                onClosed: if (tabs) tabs.queue.closeQueue()
            }
        }
    }
    Component {
        id: placeholder
        PlaceholderPage {
            router: root.router
            branchIndex: root.branchIndex
        }
    }
}
