import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// The pages of the WhatsApp login: consent, phone, pairing code, QR code, connecting and
// done, side by side; the flow's page slides into view over 250 ms.
Item {
    id: root

    required property var flow
    readonly property string network: ChatTexts.t("chat_networks.providers.whatsapp")
    readonly property string errorText: flow.errorKey !== "" ? ChatTexts.t(flow.errorKey) : ""

    function tr(key) { return ChatTexts.t(key).replace("{}", root.network) }
    function close() { root.flow.close(false) }

    implicitHeight: 700
    clip: true

    Row {
        id: pages
        x: -root.flow.page * root.width
        height: root.height
        Behavior on x { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }

        ChatConfigPanel {
            objectName: "chatFlowConsent"
            width: root.width; height: root.height
            title: root.tr("chat_config.connect.title")
            centered: true
            onClose: root.close
            primaryAction: ({ label: ChatTexts.t("common.continue"), loading: root.flow.busy,
                              onPressed: function () { root.flow.start() } })
            ConsentBody { Layout.fillWidth: true }
        }
        ChatConfigPanel {
            objectName: "chatFlowPhone"
            width: root.width; height: root.height
            title: root.tr("chat_config.connect.title")
            onClose: root.close
            textAction: ({ label: ChatTexts.t("chat_config.connect.switch_to_qr"),
                           onPressed: function () { root.flow.switchMethod() } })
            primaryAction: ({ label: ChatTexts.t("common.continue"), loading: root.flow.busy,
                              onPressed: function () { root.flow.submitPhone() } })
            ConsentBody { Layout.fillWidth: true }
            AppInputField {
                objectName: "chatFlowPhoneField"
                Layout.fillWidth: true
                label: root.tr("chat_config.connect.number_label")
                text: root.flow.phoneNumber
                enabled: !root.flow.busy
                onTextChanged: root.flow.phoneNumber = text
            }
        }
        CodePanel { objectName: "chatFlowCode"; qr: false }
        CodePanel { objectName: "chatFlowQr"; qr: true }
        ChatConfigPanel {
            objectName: "chatFlowConnecting"
            width: root.width; height: root.height
            title: root.tr("chat_config.connect.title")
            centered: true
            ChatConfigProgress { Layout.fillWidth: true; message: root.tr("chat_config.connect.connecting") }
        }
        ChatConfigPanel {
            objectName: "chatFlowDone"
            width: root.width; height: root.height
            title: root.tr("chat_config.connect.title")
            centered: true
            primaryAction: ({ label: ChatTexts.t("chat_config.connect.connection_reminder_action"),
                              onPressed: function () { root.flow.close(true) } })
            AppIcon { Layout.alignment: Qt.AlignHCenter; name: "check_circle"; size: 56; color: Theme.colors.primary }
            AppText {
                objectName: "chatFlowDoneTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: ChatTexts.t("chat_config.connect.success_title")
                          .replace("{}", root.flow.accountLabel !== "" ? root.flow.accountLabel : root.network)
                textStyle: Theme.typography.titleLarge
            }
            AppText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: ChatTexts.t("chat_config.connect.connection_reminder_subtitle")
                color: Theme.colors.onSurfaceVariant
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: imports.implicitHeight + 24
                radius: 12
                color: Theme.colors.surfaceContainer
                ColumnLayout {
                    id: imports
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                    Repeater {
                        model: ["chat_config.connect.import_chats", "chat_config.connect.import_messages"]
                        RowLayout {
                            required property string modelData
                            AppIcon { name: "check"; color: Theme.colors.primary }
                            AppText { Layout.fillWidth: true; text: ChatTexts.t(modelData) }
                        }
                    }
                }
            }
        }
    }

    component ConsentBody: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 0
            Rectangle { width: 48; height: 48; radius: 12; color: Theme.colors.primaryContainer
                AppIcon { anchors.centerIn: parent; name: "forum"; color: Theme.colors.onPrimaryContainer } }
            Rectangle { width: 24; height: 2; color: Theme.colors.outlineVariant }
            Rectangle { width: 48; height: 48; radius: 12; color: Theme.colors.tertiaryContainer
                AppIcon { anchors.centerIn: parent; name: "chat"; color: Theme.colors.onTertiaryContainer } }
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.tr("chat_config.connect.consent")
            textStyle: Theme.typography.titleMedium
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            AppIcon { name: "lock"; size: 16; color: Theme.colors.onSurfaceVariant }
            AppText {
                text: ChatTexts.t("chat_config.connect.permission")
                color: Theme.colors.onSurfaceVariant
                textStyle: Theme.typography.bodySmall
            }
        }
        ChatConfigError { Layout.fillWidth: true; visible: root.errorText !== ""; message: root.errorText }
    }

    // The phone's platform as tabs: their labels side by side from the start, the chosen one
    // in the primary colour over an indicator as wide as its label; no line under the row.
    component PlatformTabs: Flickable {
        id: tabs
        property int currentIndex: 0
        signal selected(int index)
        objectName: "platformTabs"
        implicitHeight: row.implicitHeight
        contentWidth: row.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: row
            Repeater {
                model: [ChatTexts.t("chat_config.connect.platform_android"), ChatTexts.t("chat_config.connect.platform_ios")]
                Item {
                    id: tab
                    required property string modelData
                    required property int index
                    readonly property bool current: tabs.currentIndex === index
                    objectName: "platformTab" + index
                    implicitWidth: label.implicitWidth + 2 * Theme.spaceL
                    implicitHeight: label.implicitHeight + 2 * Theme.spaceM
                    Rectangle {
                        anchors.fill: parent
                        radius: Theme.radiusS
                        color: hover.hovered ? Theme.withAlpha(Theme.colors.onSurface, Theme.metrics.hoverOverlayAlpha) : "transparent"
                    }
                    AppText {
                        id: label
                        anchors.centerIn: parent
                        text: tab.modelData
                        textStyle: Theme.typography.standard("titleSmall")
                        color: tab.current ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                    }
                    Rectangle {
                        objectName: "platformTabIndicator"
                        visible: tab.current
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: label.implicitWidth
                        height: Theme.spaceXS
                        radius: height / 2
                        color: Theme.colors.primary
                    }
                    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: tabs.selected(tab.index) }
                }
            }
        }
    }

    component CodePanel: ChatConfigPanel {
        id: panel
        property bool qr: true
        readonly property string platform: root.flow.phoneTab === 1 ? "ios" : "android"
        width: root.width; height: root.height
        title: root.tr("chat_config.connect.title")
        onClose: root.close
        footnote: root.tr("chat_config.connect.sync_note")
        textAction: ({ label: ChatTexts.t(qr ? "chat_config.connect.switch_to_code" : "chat_config.connect.switch_to_qr"),
                       onPressed: function () { root.flow.switchMethod() } })
        PlatformTabs {
            Layout.fillWidth: true
            currentIndex: root.flow.phoneTab
            onSelected: index => root.flow.selectPhoneTab(index)
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.tr(panel.qr ? "chat_config.connect.qr_title" : "chat_config.connect.pairing_title")
            textStyle: Theme.typography.titleMedium
        }
        Repeater {
            model: 4
            RowLayout {
                required property int index
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    width: 22; height: 22; radius: 11
                    color: Theme.colors.primaryContainer
                    AppText { anchors.centerIn: parent; text: index + 1; textStyle: Theme.typography.labelSmall }
                }
                AppText {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: root.tr("chat_config.connect." + (panel.qr ? "qr_" : "pairing_") + panel.platform
                                  + "_step_" + (index + 1))
                }
            }
        }
        ChatConfigProgress { Layout.alignment: Qt.AlignHCenter; visible: root.flow.shownData === "" }
        Rectangle {
            objectName: "chatFlowQrTile"
            Layout.alignment: Qt.AlignHCenter
            visible: panel.qr && root.flow.shownData !== ""
            implicitWidth: 232
            implicitHeight: 232
            radius: 12
            color: "white"
            QrCodeItem {
                objectName: "chatFlowQrCode"
                anchors.fill: parent
                anchors.margins: 6
                text: panel.qr ? root.flow.shownData : ""
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            visible: !panel.qr && root.flow.shownData !== ""
            TextEdit {
                objectName: "chatFlowPairingCode"
                readOnly: true
                selectByMouse: true
                text: root.flow.shownData
                color: Theme.colors.primary
                font.pixelSize: 30
                font.letterSpacing: 4
                font.weight: Font.DemiBold
            }
            AppIconButton {
                label: ChatTexts.t("a11y.copy")
                objectName: "chatFlowCopyCode"
                icon: "content_copy"
                pressHandler: function () { root.flow.copyCode() }
            }
        }
        ChatConfigError { Layout.fillWidth: true; visible: root.errorText !== ""; message: root.errorText }
    }
}
