import QtQuick
import Pellum.Features.Chat
import Pellum.Features.Collection

// One shell branch's page: the chat home for the chat branch, an open collection's table
// for a collection's route, the stand-in page for the branches not built yet.
Loader {
    id: root

    property var router: null
    property int branchIndex: -1
    property var shell: null
    readonly property bool collectionOpen: branchIndex === 2 && router && router.route === "collectionDetails"

    sourceComponent: branchIndex === 0 ? chatHome : collectionOpen ? collectionTable : branchIndex > 0 ? placeholder : null

    Component {
        id: chatHome
        ChatScreen {
            router: root.router
            branchIndex: root.branchIndex
            shell: root.shell
        }
    }
    Component {
        id: collectionTable
        CollectionTablePage {
            router: root.router
            branchIndex: root.branchIndex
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
