import QtQuick
import Pellum.Features.Chat

// One shell branch's page: the chat home for the chat branch, the stand-in page for the
// branches not built yet.
Loader {
    id: root

    property var router: null
    property int branchIndex: -1
    property var shell: null

    sourceComponent: branchIndex === 0 ? chatHome : branchIndex > 0 ? placeholder : null

    Component {
        id: chatHome
        ChatScreen {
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
