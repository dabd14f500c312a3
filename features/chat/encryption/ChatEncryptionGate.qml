import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// Holds a section back until encryption is usable: a spinner, the set-up card, the key
// card (with `requireKey`), or the section itself.
Item {
    id: root

    //! The section to protect.
    property Component child: null
    property bool requireKey: false
    //! The room on each side of the set-up and key cards, as a pane's content has.
    property real cardInset: 24

    implicitHeight: Math.max(content.item ? content.item.implicitHeight : 0, 24)

    ChatEncryptionGateState {
        id: gate
        requireKey: root.requireKey
        onVerified: Snackbars.showSuccess(ChatTexts.t("chat_config.toast_verified"), Snackbars.Bottom)
    }
    Component.onCompleted: gate.start()

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: gate.shown === ChatEncryptionGateState.Spinner ? spinner
                       : gate.shown === ChatEncryptionGateState.Child ? root.child : card
    }
    Component {
        id: spinner
        Item {
            implicitHeight: 24
            Spinner { anchors.centerIn: parent; implicitWidth: 24; implicitHeight: 24 }
        }
    }
    Component {
        id: card
        Item {
            id: cardRoot
            readonly property bool keyCard: gate.shown === ChatEncryptionGateState.KeyCard
            implicitHeight: column.implicitHeight + 2 * root.cardInset
            ColumnLayout {
                id: column
                objectName: "chatEncryptionGateCard"
                anchors.centerIn: parent
                width: Math.max(0, parent.width - 2 * root.cardInset)
                spacing: 16
                ChatConfigHero {
                    Layout.fillWidth: true
                    icon: cardRoot.keyCard ? "key" : "lock"
                    title: ChatTexts.t(cardRoot.keyCard ? "chat_config.enter_key.gate_title" : "chat_config.intro.title")
                    subtitle: ChatTexts.t(cardRoot.keyCard ? "chat_config.enter_key.subtitle" : "chat_config.intro.subtitle")
                }
                AppButton {
                    Layout.fillWidth: true
                    isFullWidth: true
                    text: ChatTexts.t(cardRoot.keyCard ? "chat_config.enter_key.action" : "chat_config.intro.action")
                    pressHandler: function () { gate.openFromCard() }
                }
            }
        }
    }
}
