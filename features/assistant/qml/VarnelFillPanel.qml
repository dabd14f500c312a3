import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// The running fill at the top of a conversation's drafts view: its card with the chats and
// messages line and a stop control, which asks first; gone once the fill has ended.
Item {
    id: root

    //! The assistant host, which makes the panel's state and reads the texts.
    property var host: null
    //! The conversation of the drafts view.
    property string conversationId

    readonly property var panel: host ? host.makeFillPanel(root) : null
    Binding { target: root.panel; property: "conversationId"; value: root.conversationId; when: !!root.panel }

    function t(key) { return root.host ? root.host.t(key) : key }

    objectName: "varnelFillPanel"
    visible: !!panel && panel.hasCard
    implicitWidth: card.implicitWidth
    implicitHeight: visible ? card.implicitHeight : 0

    //! Asks before stopping; a fill that ended meanwhile is left alone.
    function confirmStop() {
        AppDialog.showConfirmationDialog(root, {
            title: root.t("varnel.fill.stop_title"),
            message: root.t("varnel.fill.stop_message"),
            confirmButtonText: root.t("varnel.fill.stop"),
            cancelButtonText: root.t("common.cancel"),
            isDestructive: true
        }).then(function (answer) {
            if (answer === true && root.panel)
                root.panel.stop()
        })
    }

    VarnelFillCard {
        id: card
        width: Math.min(root.width, 400)
        title: root.panel ? root.panel.title : ""
        percent: root.panel ? root.panel.percent : ""
        progress: root.panel ? root.panel.progress : 0
        done: !!root.panel && root.panel.done
        meta: root.panel ? root.panel.meta : ""
        status: root.panel ? root.panel.status : ""
        trailing: Component {
            AppIconButton {
                objectName: "varnelFillStop"
                buttonSize: 32
                size: 16
                icon: "stop"
                color: Theme.colors.error
                tooltip: root.t("varnel.fill.stop")
                isLoading: !!root.panel && root.panel.stopping
                pressHandler: function () { root.confirmStop() }
            }
        }
    }
}
