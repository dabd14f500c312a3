import QtQuick
import Pellum.Features.Chat
import Pellum.Features.Collection
import Pellum.Features.Assistant

// One shell branch's page: the chat home for the chat branch, the collection list on
// "/home/collections", an open collection's table for a collection's route, the stand-in
// page for the branches not built yet, and the assistant on its own page.
Loader {
    id: root

    property var router: null
    property int branchIndex: -1
    property var shell: null
    readonly property bool collectionOpen: branchIndex === 2 && router && router.route === "collectionDetails"
    readonly property bool collectionList: branchIndex === 2 && router && router.location.split("?")[0] === "/home/collections"

    sourceComponent: branchIndex === 0 ? chatHome
                     : collectionOpen ? collectionTable
                     : collectionList ? collections
                     : branchIndex === 1 ? assistantPage
                     : branchIndex > 0 ? placeholder : null

    Component {
        id: chatHome
        ChatScreen {
            router: root.router
            branchIndex: root.branchIndex
            shell: root.shell
        }
    }
    Component {
        id: collections
        CollectionListScreen {
            host: typeof appCollections !== "undefined" ? appCollections : null
            sortByUnreviewed: !!root.router && root.router.query.sortByUnreviewed === "true"
        }
    }
    Component {
        id: collectionTable
        CollectionTablePage {
            host: typeof appCollections !== "undefined" ? appCollections : null
            router: root.router
            branchIndex: root.branchIndex
            shell: root.shell
        }
    }
    Component {
        id: assistantPage
        AssistantView {
            host: typeof appAssistant !== "undefined" ? appAssistant : null
            shell: root.shell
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
