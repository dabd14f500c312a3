import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The chat list's encryption card: set-up or the recovery key; nothing otherwise. Finding
// recovery it opens the flow by itself once; a tap opens it.
Item {
    id: root

    readonly property ChatEncryptionBannerState bannerModel: bannerState
    readonly property bool recovery: bannerState.status === ChatEncryptionScope.Recovery

    implicitHeight: bannerState.shown ? card.implicitHeight + 16 : 0
    visible: bannerState.shown

    ChatEncryptionBannerState {
        id: bannerState
        onVerified: Snackbars.showSuccess(ChatTexts.t("chat_config.toast_verified"), Snackbars.Bottom)
    }
    Component.onCompleted: bannerState.start()

    AppInfoCard {
        id: card
        objectName: "chatEncryptionBanner"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
        tone: root.recovery ? "warning" : "primary"
        title: ChatTexts.t(root.recovery ? "chat_config.banner.encrypted_title" : "chat_config.intro.title")
        description: ChatTexts.t(root.recovery ? "chat_config.banner.encrypted_description"
                                               : "chat_config.intro.subtitle")
        titleStyle: Theme.typography.labelSmall
        descriptionStyle: Theme.typography.labelSmall
        trailingIcon: "chevron_right"
        leading: Component { AppIcon { name: "lock"; size: 16 } }
        TapHandler { onTapped: bannerState.tap() }
    }
}
