import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// The window's host of the encryption dialogs: the encryption flow and the device approval
// that the encryption host announces, each in the set-up dialog. The approval cannot be
// dismissed from outside.
Item {
    id: root

    readonly property var flow: ChatEncryptionHost.flow
    readonly property var approval: ChatEncryptionHost.approval

    onFlowChanged: {
        if (flow)
            flowSheet.open()
        else if (flowSheet.opened)
            flowSheet.finish()
    }
    onApprovalChanged: {
        if (approval)
            approvalSheet.open()
        else if (approvalSheet.opened)
            approvalSheet.finish()
    }

    ChatConfigSheet {
        id: flowSheet
        objectName: "chatEncryptionSheet"
        parent: Overlay.overlay
        onDismissed: ChatEncryptionHost.flowDismissed()
        onOpened: programmatic = false
        body: Item {
            implicitHeight: 640
            Loader {
                objectName: "chatEncryptionLoader"
                anchors.fill: parent
                active: !!root.flow
                sourceComponent: ChatEncryptionFlowView { flow: root.flow }
            }
        }
    }
    ChatConfigSheet {
        id: approvalSheet
        objectName: "deviceApprovalSheet"
        parent: Overlay.overlay
        dismissible: false
        onOpened: programmatic = false
        body: Item {
            implicitHeight: 600
            Loader {
                objectName: "deviceApprovalLoader"
                anchors.fill: parent
                active: !!root.approval
                sourceComponent: DeviceApprovalFlowView { flow: root.approval }
            }
        }
    }
    Connections {
        target: root.flow ? root.flow : null
        ignoreUnknownSignals: true
        function onMessage(key, failure) {
            if (failure)
                Snackbars.showError(ChatTexts.t(key))
            else
                Snackbars.showSuccess(ChatTexts.t(key))
        }
    }
}
