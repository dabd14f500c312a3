import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The banner of one linked account: busy (syncing or importing its chats) or disconnected.
// Tapping it opens the chat set-up.
AppInfoCard {
    id: root

    required property var card
    signal activated()

    title: card.title
    description: ChatTexts.t(card.messageKey)
    tone: card.busy ? "primary" : "warning"
    titleStyle: Theme.typography.bodyMediumEmphasized
    descriptionStyle: Theme.typography.bodySmall
    trailingIcon: card.busy ? "" : "chevron_right"
    leading: card.busy ? busyLeading : disconnectedLeading

    Component {
        id: busyLeading
        AppCircularProgress { size: 16 }
    }
    Component {
        id: disconnectedLeading
        AppIcon { name: "error_outline"; size: 16; color: Theme.colors.error }
    }

    TapHandler { onTapped: root.activated() }
}
