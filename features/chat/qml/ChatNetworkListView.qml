import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The networks to link: the WhatsApp accounts (reconnect for a lost link, log out) or a
// connect row, then the networks that are not available yet.
ColumnLayout {
    id: root

    required property var list
    spacing: 12

    Spinner {
        Layout.alignment: Qt.AlignHCenter
        visible: !root.list.loaded
        implicitWidth: 24
        implicitHeight: 24
    }
    Repeater {
        model: root.list.loaded ? root.list.accounts : []
        RowLayout {
            required property var modelData
            objectName: "chatNetworkAccount"
            Layout.fillWidth: true
            spacing: 12
            AppIcon { name: "chat"; size: 24; color: Theme.colors.primary }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                AppText {
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: modelData.name !== "" ? modelData.name : ChatTexts.t("chat_networks.providers.whatsapp")
                }
                AppText {
                    visible: modelData.phone !== ""
                    text: modelData.phone
                    color: Theme.colors.onSurfaceVariant
                    textStyle: Theme.typography.bodySmall
                }
            }
            AppButton {
                visible: modelData.canReconnect
                type: AppButton.Text
                spacing: AppButton.Compact
                text: ChatTexts.t("settings.chat_networks.reconnect")
                pressHandler: function () { root.list.reconnect(modelData.id) }
            }
            AppButton {
                objectName: "chatNetworkLogout"
                type: AppButton.Secondary
                buttonColor: AppButton.ColorError
                spacing: AppButton.Compact
                icon: "logout"
                text: ChatTexts.t("settings.chat_networks.logout")
                pressHandler: function () { root.list.logout(modelData.id) }
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        visible: root.list.loaded && root.list.accounts.length === 0
        spacing: 12
        AppIcon { name: "chat"; size: 24 }
        AppText { Layout.fillWidth: true; text: ChatTexts.t("chat_networks.providers.whatsapp") }
        AppButton {
            objectName: "chatNetworkConnect"
            type: AppButton.Text
            spacing: AppButton.Compact
            icon: "add_link"
            text: ChatTexts.t("chat_config.networks.connect")
            pressHandler: function () { root.list.connectNetwork() }
        }
    }
    Repeater {
        model: root.list.comingSoon
        Item {
            required property var modelData
            Layout.fillWidth: true
            implicitHeight: row.implicitHeight
            RowLayout {
                id: row
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 12
                AppIcon { name: "forum"; size: 24; color: Theme.colors.onSurfaceVariant }
                AppText { Layout.fillWidth: true; text: ChatTexts.t(modelData.labelKey); color: Theme.colors.onSurfaceVariant }
                AppText {
                    text: ChatTexts.t("chat_config.networks.coming_soon")
                    color: Theme.colors.onSurfaceVariant
                    textStyle: Theme.typography.bodySmall
                }
            }
            TapHandler { onTapped: root.list.request(modelData.id) }
        }
    }
}
