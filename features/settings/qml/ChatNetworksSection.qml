import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat
import Pellum.Features.Settings

// Chat networks: the messaging networks the user links, in one card, from a network list
// of the section's own (surface "settings") that lives as long as the section.
SettingsPane {
    id: root

    property SettingsController controller: null
    property bool embedded: false
    //! The list on show; made by the chat set-up when the section starts.
    property var list: null

    function t(key) { return controller ? controller.t(key) : key }

    objectName: "chatNetworksSection"
    title: t("settings.chat_networks.title")
    subtitle: t("settings.chat_networks.subtitle")
    showTitle: !embedded

    Component.onCompleted: {
        if (ChatSetupHost)
            list = ChatSetupHost.networkList("settings", root)
    }

    SettingsCard {
        objectName: "chatNetworksCard"
        Loader {
            Layout.fillWidth: true
            active: !!root.list
            sourceComponent: ChatNetworkListView { list: root.list }
        }
    }
    ChatNetworkListPrompts {
        list: root.list
    }
}
