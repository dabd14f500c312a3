import QtQuick
import Pellum.Ui
import Pellum.Features.Collection

// The assistant's ask button of the collection headers: absent while the assistant is
// shown, otherwise a compact button "chat.ai_chat" that opens the assistant, telling it
// `source` as its entry point.
AppButton {
    id: root

    //! The CollectionFeatureHost whose ask opens the assistant; without one the button does nothing.
    property var host: null
    property string source
    property bool assistantShown: false
    //! Only the icon, where the header needs the room.
    property bool iconOnly: false

    visible: !assistantShown
    type: AppButton.Secondary
    spacing: AppButton.Compact
    icon: "auto_awesome"
    text: iconOnly ? "" : (host ? host.t("chat.ai_chat") : "chat.ai_chat")
    tooltip: host ? host.t("chat.ai_chat") : "chat.ai_chat"
    pressHandler: function () { if (root.host) root.host.askAssistant(root.source) }
}
