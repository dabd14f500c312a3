import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// The pages of the encryption flow side by side in the pager's order: enter key, reset,
// reset done, intro, save key, waiting for approval and the emojis; the flow's page
// slides into view over 250 ms. The saved-key confirmation stands over them.
Item {
    id: root

    required property var flow
    readonly property string errorText: flow && flow.errorKey !== "" ? ChatTexts.t(flow.errorKey) : ""
    function close() { root.flow.close(false) }

    implicitHeight: 640
    clip: true

    Row {
        id: pages
        x: -root.flow.page * root.width
        height: root.height
        Behavior on x { enabled: Theme.animated; NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }

        ChatConfigPanel {
            objectName: "chatEncryptionEnterKey"
            width: root.width; height: root.height
            title: ChatTexts.t("chat_config.enter_key.title")
            onClose: root.close
            primaryAction: ({ label: ChatTexts.t("chat_config.enter_key.action"), loading: root.flow.working,
                              onPressed: root.flow.busy ? null : function () { root.flow.restore() } })
            secondaryAction: ({ label: ChatTexts.t("chat_config.enter_key.verify_with_device"),
                                loading: root.flow.verifying,
                                onPressed: root.flow.busy ? null : function () { root.flow.verifyWithDevice() } })
            Muted { text: ChatTexts.t("chat_config.enter_key.subtitle") }
            AppText { text: ChatTexts.t("chat_config.save_key.label"); textStyle: Theme.typography.labelMedium }
            TextArea {
                id: keyField
                objectName: "chatEncryptionKeyField"
                TabLeavesField { field: keyField }
                Layout.fillWidth: true
                Layout.preferredHeight: 112
                enabled: !root.flow.busy
                wrapMode: TextEdit.Wrap
                horizontalAlignment: TextEdit.AlignHCenter
                font.pixelSize: 18
                font.weight: Font.DemiBold
                text: root.flow.keyText
                onTextChanged: if (text !== root.flow.keyText) root.flow.keyText = text
                background: Rectangle { radius: 12; color: Theme.colors.surfaceContainer }
            }
            Muted { visible: root.flow.busy; text: ChatTexts.t("chat_config.enter_key.verifying") }
            ChatConfigError { Layout.fillWidth: true; visible: root.errorText !== ""; message: root.errorText }
            AppButton {
                objectName: "chatEncryptionPaste"
                Layout.alignment: Qt.AlignHCenter
                type: AppButton.Text
                text: ChatTexts.t("chat_config.enter_key.paste")
                pressHandler: function () { root.flow.pasteKey() }
            }
        }
        ChatConfigPanel {
            objectName: "chatEncryptionResetKey"
            width: root.width; height: root.height
            onBack: root.flow.resetHasBack ? function () { root.flow.goTo(ChatEncryptionFlow.EnterKey) } : null
            onClose: root.close
            primaryAction: ({ label: ChatTexts.t("chat_config.reset_key.action"), loading: root.flow.busy,
                              onPressed: root.flow.busy ? null : function () { root.flow.resetKey() } })
            secondaryAction: ({ label: ChatTexts.t("common.cancel"), onPressed: root.close })
            ChatConfigHero {
                Layout.fillWidth: true
                icon: "key_off"
                destructive: true
                title: ChatTexts.t("chat_config.reset_key.title")
                subtitle: ChatTexts.t("chat_config.reset_key.subtitle")
            }
            AppText { text: ChatTexts.t("chat_config.reset_key.after_title"); textStyle: Theme.typography.titleMedium }
            Repeater {
                model: ["chat_config.reset_key.after_reconnect", "chat_config.reset_key.after_signin",
                        "chat_config.reset_key.after_sync"]
                AppText {
                    required property string modelData
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: "• " + ChatTexts.t(modelData)
                }
            }
            AppInfoCard {
                Layout.fillWidth: true
                tone: "warning"
                title: ChatTexts.t("chat_config.reset_key.safe")
                titleStyle: Theme.typography.bodySmall
                leading: Component { AppIcon { name: "shield"; size: 16 } }
            }
            ChatConfigError { Layout.fillWidth: true; visible: root.errorText !== ""; message: root.errorText }
        }
        ChatConfigPanel {
            objectName: "chatEncryptionResetDone"
            width: root.width; height: root.height
            title: ChatTexts.t("chat_config.reset_done.title")
            centered: true
            primaryAction: ({ label: ChatTexts.t("chat_config.reset_done.action"), icon: "arrow_forward",
                              onPressed: function () { root.flow.goTo(ChatEncryptionFlow.SaveKey) } })
            AppIcon { Layout.alignment: Qt.AlignHCenter; name: "check_circle"; size: 56; color: Theme.colors.primary }
            Muted { horizontalAlignment: Text.AlignHCenter; text: ChatTexts.t("chat_config.reset_done.description") }
        }
        ChatConfigPanel {
            objectName: "chatEncryptionIntro"
            width: root.width; height: root.height
            footnote: ChatTexts.t("chat_config.intro.footnote") + " " + ChatTexts.t("chat_config.intro.learn_more")
            primaryAction: ({ label: ChatTexts.t("chat_config.intro.action"), icon: "arrow_forward",
                              onPressed: function () { root.flow.goTo(ChatEncryptionFlow.SaveKey) } })
            ChatConfigHero {
                Layout.fillWidth: true
                icon: "lock"
                title: ChatTexts.t("chat_config.intro.title")
                subtitle: ChatTexts.t("chat_config.intro.subtitle")
            }
            Repeater {
                model: [["shield", "private"], ["devices", "devices"], ["history", "recover"]]
                RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 12
                    Rectangle {
                        implicitWidth: 40; implicitHeight: 40; radius: 10
                        color: Theme.colors.primaryContainer
                        AppIcon { anchors.centerIn: parent; name: modelData[0]; color: Theme.colors.onPrimaryContainer }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        AppText {
                            Layout.fillWidth: true
                            text: ChatTexts.t("chat_config.intro." + modelData[1] + "_title")
                            textStyle: Theme.typography.bodyMediumEmphasized
                        }
                        Muted { text: ChatTexts.t("chat_config.intro." + modelData[1] + "_description") }
                    }
                }
            }
        }
        ChatConfigPanel {
            objectName: "chatEncryptionSaveKey"
            width: root.width; height: root.height
            title: ChatTexts.t("chat_config.save_key.title")
            onBack: root.flow.saveKeyHasBack ? function () { root.flow.goTo(ChatEncryptionFlow.Intro) } : null
            onClose: root.close
            primaryAction: ({ label: ChatTexts.t("chat_config.save_key.action"),
                              onPressed: function () { root.flow.confirmSaved() } })
            Muted { text: ChatTexts.t("chat_config.save_key.subtitle") }
            AppText { text: ChatTexts.t("chat_config.save_key.label"); textStyle: Theme.typography.labelMedium }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: keyText.implicitHeight + 32
                radius: 12
                color: Theme.colors.surfaceContainer
                TextEdit {
                    id: keyText
                    objectName: "chatEncryptionKeyText"
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 16 }
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    horizontalAlignment: TextEdit.AlignHCenter
                    font.pixelSize: 20
                    font.family: "monospace"
                    color: Theme.colors.onSurface
                    text: root.flow.recoveryKey
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                AppButton {
                    objectName: "chatEncryptionCopy"
                    Layout.fillWidth: true
                    type: AppButton.Secondary
                    icon: root.flow.copied ? "check" : "content_copy"
                    buttonTextColor: root.flow.copied ? Theme.colors.success : undefined
                    text: ChatTexts.t(root.flow.copied ? "chat_config.save_key.copied" : "chat_config.save_key.copy")
                    pressHandler: function () { root.flow.copyKey() }
                }
                AppButton {
                    objectName: "chatEncryptionDownload"
                    Layout.fillWidth: true
                    type: AppButton.Secondary
                    icon: "download"
                    text: ChatTexts.t("chat_config.save_key.download")
                    pressHandler: function () { root.flow.downloadKey() }
                }
            }
        }
        ChatConfigPanel {
            objectName: "chatEncryptionWaiting"
            width: root.width; height: root.height
            title: ChatTexts.t("chat_config.verify_device.waiting_title")
            centered: true
            onBack: function () { root.flow.cancelVerification("cancelled") }
            primaryAction: ({ label: ChatTexts.t("common.cancel"),
                              onPressed: function () { root.flow.cancelVerification("cancelled") } })
            ChatConfigProgress {
                Layout.fillWidth: true
                message: ChatTexts.t("chat_config.verify_device.waiting_description")
            }
            ChatConfigError { Layout.fillWidth: true; visible: root.errorText !== ""; message: root.errorText }
        }
        ChatConfigPanel {
            objectName: "chatEncryptionSymbols"
            width: root.width; height: root.height
            title: ChatTexts.t("chat_config.verify_device.symbols_title")
            centered: true
            footnote: ChatTexts.t(root.flow.busy ? "chat_config.verify_device.confirming" : "chat_config.approve_device.footnote")
            primaryAction: ({ label: ChatTexts.t("chat_config.approve_device.match"), icon: "check",
                              loading: root.flow.busy,
                              onPressed: root.flow.busy ? null : function () { root.flow.confirmEmojisMatch() } })
            secondaryAction: ({ label: ChatTexts.t("chat_config.approve_device.no_match"), icon: "close",
                                onPressed: root.flow.busy ? null : function () { root.flow.cancelVerification("emoji_mismatch") } })
            ChatConfigEmojis {
                Layout.fillWidth: true
                emojis: root.flow.emojis
                title: ChatTexts.t("chat_config.verify_device.symbols_question")
                subtitle: ChatTexts.t("chat_config.verify_device.symbols_hint")
            }
        }
    }

    // The saved-key confirmation: the confirm button works 8 s after it opened.
    Popup {
        id: confirmDialog
        objectName: "chatEncryptionConfirmDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(400, (parent ? parent.width : 400) - 32)
        modal: true
        focus: true
        dim: true
        padding: 24
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        visible: root.flow.confirming
        // Closed by a tap outside or escape: not confirmed.
        onClosed: if (root.flow.confirming) root.flow.answerConfirm(false)
        readonly property bool wide: (parent ? parent.width : 0) - 80 >= 260
        background: Rectangle { radius: 16; color: Theme.colors.surface }
        contentItem: ColumnLayout {
            spacing: 16
            AppText {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: ChatTexts.t("chat_config.save_key.dialog_title")
                textStyle: Theme.typography.titleLarge
            }
            Muted { text: ChatTexts.t("chat_config.save_key.dialog_description") }
            GridLayout {
                Layout.fillWidth: true
                columns: confirmDialog.wide ? 3 : 1
                columnSpacing: 8
                rowSpacing: 8
                Item { visible: confirmDialog.wide; Layout.fillWidth: true }
                AppButton {
                    objectName: "chatEncryptionConfirmButton"
                    Layout.row: confirmDialog.wide ? 0 : 0
                    Layout.column: confirmDialog.wide ? 2 : 0
                    Layout.fillWidth: !confirmDialog.wide
                    text: root.flow.countdown > 0
                          ? ChatTexts.t("chat_config.save_key.dialog_confirm_countdown").replace("{}", root.flow.countdown)
                          : ChatTexts.t("chat_config.save_key.dialog_confirm")
                    pressHandler: root.flow.countdown > 0 ? null : function () { root.flow.answerConfirm(true) }
                }
                AppButton {
                    objectName: "chatEncryptionGoBack"
                    Layout.row: confirmDialog.wide ? 0 : 1
                    Layout.column: confirmDialog.wide ? 1 : 0
                    Layout.fillWidth: !confirmDialog.wide
                    type: AppButton.Outlined
                    text: ChatTexts.t("chat_config.save_key.dialog_go_back")
                    pressHandler: function () { root.flow.answerConfirm(false) }
                }
            }
        }
    }

    component Muted: AppText {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        color: Theme.colors.onSurfaceVariant
    }
}
