import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The window's host of the chat set-up dialogs: the network list and the login flow that
// the set-up host announces, each in the set-up dialog; the log-out question and the
// list's messages.
Item {
    id: root

    readonly property var networks: ChatSetupHost.networks
    readonly property var flow: ChatSetupHost.flow

    onNetworksChanged: {
        if (networks) {
            networksSheet.open()
        } else if (networksSheet.opened) {
            networksSheet.finish()
        }
    }
    onFlowChanged: {
        if (flow)
            flowSheet.open()
        else if (flowSheet.opened)
            flowSheet.finish()
    }

    ChatConfigSheet {
        id: networksSheet
        objectName: "chatNetworksSheet"
        parent: Overlay.overlay
        onDismissed: ChatSetupHost.networksClosed()
        onOpened: programmatic = false
        body: ChatConfigPanel {
            implicitHeight: 560
            title: ChatTexts.t("chat_config.networks.title")
            onClose: function () { ChatSetupHost.networksClosed() }
            Loader {
                Layout.fillWidth: true
                active: !!root.networks
                sourceComponent: ChatNetworkListView { list: root.networks }
            }
        }
    }
    ChatConfigSheet {
        id: flowSheet
        objectName: "chatFlowSheet"
        parent: Overlay.overlay
        onDismissed: ChatSetupHost.flowDismissed()
        onOpened: programmatic = false
        body: Item {
            // As tall as the dialog allows: the QR page's steps and code take most of it.
            implicitHeight: 700
            Loader {
                objectName: "chatFlowLoader"
                anchors.fill: parent
                active: !!root.flow
                sourceComponent: ChatNetworkFlowView { flow: root.flow }
            }
        }
    }
    ChatNetworkListPrompts {
        list: root.networks
    }
}
