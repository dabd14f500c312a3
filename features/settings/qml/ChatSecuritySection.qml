import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat
import Pellum.Features.Settings

// Chat security: the recovery key by the encryption status (masked until revealed, with
// its copy), and the devices logged in to the user's chats with their verification.
SettingsPane {
    id: root

    property SettingsController controller: null
    property bool embedded: false

    function t(key) { return controller ? controller.t(key) : key }

    objectName: "chatSecuritySection"
    title: t("settings.chat_security.title")
    subtitle: t("settings.chat_security.subtitle")
    showTitle: !embedded

    ChatSecurityState { id: security }
    Component.onCompleted: security.open()

    function copyKey() {
        if (security.copyKey() && root.visible)
            Snackbars.showSuccess(t("settings.chat_security.key_copied_cleared"))
    }

    SettingsCard {
        objectName: "recoveryKeyCard"
        title: root.t("settings.chat_security.recovery_key")
        subtitle: root.t("settings.chat_security.recovery_key_description")

        Spinner {
            objectName: "recoveryKeySpinner"
            Layout.alignment: Qt.AlignHCenter
            visible: security.status === ChatEncryptionScope.Loading
                     || (security.status !== ChatEncryptionScope.Failed && security.status !== ChatEncryptionScope.Recovery
                         && security.shownKey.length === 0)
            implicitWidth: 24
            implicitHeight: 24
        }
        AppInfoCard {
            objectName: "recoveryKeyUnavailable"
            Layout.fillWidth: true
            visible: security.status === ChatEncryptionScope.Failed
            tone: "error"
            title: root.t("settings.chat_security.unavailable_title")
            description: root.t("settings.chat_security.unavailable_description")
            leading: Component { AppIcon { name: "error"; size: 20 } }
        }
        ColumnLayout {
            Layout.fillWidth: true
            visible: security.status === ChatEncryptionScope.Recovery
            spacing: 12
            AppInfoCard {
                objectName: "recoveryKeyLocked"
                Layout.fillWidth: true
                tone: "warning"
                title: root.t("chat_config.banner.encrypted_title")
                description: root.t("chat_config.banner.encrypted_description")
                leading: Component { AppIcon { name: "lock"; size: 20 } }
            }
            AppButton {
                objectName: "verifyRecoveryKey"
                Layout.alignment: Qt.AlignRight
                spacing: AppButton.Compact
                text: root.t("chat_config.enter_key.action")
                pressHandler: function () { security.verifyRecoveryKey() }
            }
        }
        RowLayout {
            objectName: "recoveryKeyRow"
            Layout.fillWidth: true
            visible: security.status !== ChatEncryptionScope.Loading && security.status !== ChatEncryptionScope.Failed
                     && security.status !== ChatEncryptionScope.Recovery && security.shownKey.length > 0
            spacing: 8
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: keyText.implicitHeight + 20
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: Theme.colors.outlineVariant
                AppText {
                    id: keyText
                    objectName: "recoveryKeyText"
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                    width: parent.width - 24
                    text: security.shownKey
                    font.family: "monospace"
                    // One line where it fits; in a narrow pane the key wraps between its
                    // groups (the mask anywhere) rather than losing its end.
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                }
            }
            AppIconButton {
                objectName: "recoveryKeyToggle"
                icon: security.keyHidden ? "visibility" : "visibility_off"
                tooltip: root.t(security.keyHidden ? "settings.chat_security.show_key" : "settings.chat_security.hide_key")
                pressHandler: function () { security.toggleKey() }
            }
            AppIconButton {
                objectName: "recoveryKeyCopy"
                icon: "content_copy"
                tooltip: root.t("settings.chat_security.copy_key")
                pressHandler: function () { root.copyKey() }
            }
        }
    }

    SettingsCard {
        objectName: "chatDevicesCard"
        title: root.t("settings.chat_security.devices")
        subtitle: root.t("settings.chat_security.devices_description")

        AppText {
            objectName: "chatNoDevices"
            visible: security.deviceRows.length === 0
            text: root.t("settings.chat_security.no_devices")
            color: Theme.colors.onSurfaceVariant
        }
        Repeater {
            model: security.deviceRows
            RowLayout {
                required property var modelData
                required property int index
                objectName: "chatDeviceRow_" + index
                Layout.fillWidth: true
                spacing: 12
                AppIcon { objectName: "chatDeviceIcon"; name: modelData.iconName; size: 20 }
                GridLayout {
                    id: deviceText
                    readonly property real labelsWidth: (currentLabel.visible ? currentLabel.implicitWidth + statuses.spacing : 0)
                                                        + verificationLabel.implicitWidth
                    // The card gives the width: a long name elides instead of widening the row.
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    // The labels go under the name when the row has no room for them beside a
                    // readable part of it, as on a narrow window, and wrap there if they must.
                    columns: width >= labelsWidth + columnSpacing + 120 ? 2 : 1
                    columnSpacing: 12
                    rowSpacing: 2
                    AppText {
                        objectName: "chatDeviceName"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 0
                        text: modelData.name
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Flow {
                        id: statuses
                        Layout.fillWidth: deviceText.columns === 1
                        Layout.preferredWidth: deviceText.labelsWidth
                        spacing: 12
                        AppText {
                            id: currentLabel
                            width: Math.min(implicitWidth, statuses.width)
                            wrapMode: Text.Wrap
                            objectName: "chatDeviceCurrent"
                            visible: modelData.current
                            text: root.t("settings.chat_security.current_device")
                            color: Theme.colors.primary
                        }
                        AppText {
                            id: verificationLabel
                            width: Math.min(implicitWidth, statuses.width)
                            wrapMode: Text.Wrap
                            objectName: "chatDeviceVerification"
                            text: root.t(modelData.verified ? "settings.chat_security.verified"
                                                            : "settings.chat_security.unverified")
                            color: modelData.verified ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }
}
