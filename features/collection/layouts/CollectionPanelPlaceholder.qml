import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// What a side panel shows until its real content is given to the collection screen: a
// title row with the panel's controls (close, and for a record: its chats and full
// width) over an empty surface.
Item {
    id: root

    property var screenState: null
    function t(key) { return root.screenState && root.screenState.host ? root.screenState.host.t(key, "") : key }
    property var scope: null
    property string recordId: ""
    property bool shownAsPage: false
    property string title: ""
    //! "record", "chats" or "settings".
    property string kind: "record"

    RowLayout {
        id: bar
        width: parent.width
        height: 52
        spacing: 4
        AppText {
            objectName: root.kind + "PanelTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            text: root.title
            elide: Text.ElideRight
            textStyle: Theme.typography.titleMedium
        }
        AppIconButton {
            label: root.t("collections.record_chats.title")
            objectName: "recordPanelChats"
            visible: root.kind === "record"
            icon: "chat"
            pressHandler: function () { root.screenState.toggleRecordChats() }
        }
        AppIconButton {
            label: root.t(root.screenState && root.screenState.fullWidth ? "a11y.collapse" : "a11y.expand")
            objectName: "recordPanelExpand"
            visible: root.kind === "record" && !root.shownAsPage
            icon: root.screenState && root.screenState.fullWidth ? "close_fullscreen" : "open_in_full"
            pressHandler: function () { root.screenState.toggleExpand() }
        }
        AppIconButton {
            label: root.t("common.close")
            objectName: root.kind + "PanelClose"
            Layout.rightMargin: 8
            icon: "close"
            pressHandler: function () {
                if (root.kind === "chats" && root.screenState.dualPane)
                    root.screenState.closeRecordChats()
                else
                    root.screenState.closePanel(true)
            }
        }
    }
    AppDivider {
        anchors.top: bar.bottom
        width: parent.width
    }
}
