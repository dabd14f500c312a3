import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The pages of a device approval: approve, connecting and the emojis, side by side; the
// flow's page slides into view over 250 ms. No page has back or close buttons.
Item {
    id: root

    required property var flow

    implicitHeight: 600
    clip: true

    Row {
        x: -root.flow.page * root.width
        height: root.height
        Behavior on x { enabled: Theme.animated; NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }

        ChatConfigPanel {
            objectName: "deviceApprovalApprove"
            width: root.width; height: root.height
            footnote: ChatTexts.t("chat_config.approve_device.footnote")
            primaryAction: ({ label: ChatTexts.t("chat_config.approve_device.approve"), loading: root.flow.busy,
                              onPressed: function () { root.flow.approve() } })
            secondaryAction: ({ label: ChatTexts.t("chat_config.approve_device.deny"),
                                onPressed: function () { root.flow.deny() } })
            ChatConfigHero {
                Layout.fillWidth: true
                icon: "devices"
                title: ChatTexts.t("chat_config.approve_device.title")
                subtitle: ChatTexts.t("chat_config.approve_device.subtitle")
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: details.implicitHeight + 24
                radius: 12
                color: Theme.colors.primaryContainer
                ColumnLayout {
                    id: details
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                    spacing: 4
                    AppText {
                        visible: root.flow.devicePlatform !== ""
                        text: root.flow.devicePlatform
                        color: Theme.colors.onPrimaryContainer
                        textStyle: Theme.typography.bodyMediumEmphasized
                    }
                    AppText {
                        visible: root.flow.deviceName !== ""
                        text: root.flow.deviceName
                        color: Theme.colors.onPrimaryContainer
                    }
                    AppText {
                        objectName: "deviceApprovalRequested"
                        text: ChatTexts.t("chat_config.approve_device.requested").replace("{}", root.flow.requestedTime)
                        color: Theme.colors.onPrimaryContainer
                        textStyle: Theme.typography.bodySmall
                    }
                }
            }
            ChatConfigError {
                Layout.fillWidth: true
                visible: message !== ""
                message: root.flow && root.flow.errorKey !== "" ? ChatTexts.t(root.flow.errorKey) : ""
            }
        }
        ChatConfigPanel {
            objectName: "deviceApprovalConnecting"
            width: root.width; height: root.height
            title: ChatTexts.t("chat_config.approve_device.connecting_title")
            centered: true
            primaryAction: ({ label: ChatTexts.t("common.cancel"), onPressed: function () { root.flow.deny() } })
            ChatConfigProgress {
                Layout.fillWidth: true
                message: ChatTexts.t("chat_config.approve_device.connecting_description")
                hint: ChatTexts.t("chat_config.approve_device.time_hint")
            }
        }
        ChatConfigPanel {
            objectName: "deviceApprovalSymbols"
            width: root.width; height: root.height
            title: ChatTexts.t("chat_config.approve_device.symbols_title")
            centered: true
            footnote: ChatTexts.t(root.flow.busy ? "chat_config.approve_device.confirming" : "chat_config.approve_device.footnote")
            primaryAction: ({ label: ChatTexts.t("chat_config.approve_device.match"), icon: "check",
                              loading: root.flow.busy,
                              onPressed: root.flow.busy ? null : function () { root.flow.confirm() } })
            secondaryAction: ({ label: ChatTexts.t("chat_config.approve_device.no_match"), icon: "close",
                                onPressed: root.flow.busy ? null : function () { root.flow.deny() } })
            ChatConfigEmojis {
                Layout.fillWidth: true
                emojis: root.flow.emojis
                title: ChatTexts.t("chat_config.approve_device.symbols_question")
                subtitle: ChatTexts.t("chat_config.approve_device.symbols_hint")
                badge: root.flow.deviceName
            }
        }
    }
}
