import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// What a network list asks and says while it is on show: the log-out question (its answer
// goes back to the list) and its messages as snackbars.
Item {
    id: root

    //! The list; null while none is on show.
    property var list: null

    Connections {
        target: root.list
        ignoreUnknownSignals: true
        function onLogoutChanged() {
            if (root.list.confirmingLogout === "" || root.list.loggingOut)
                return
            const list = root.list
            AppDialog.showConfirmationDialog(root, {
                title: ChatTexts.t("chat_networks.logout.title"),
                message: ChatTexts.t("chat_networks.logout.message"),
                confirmButtonText: ChatTexts.t("chat_networks.logout.confirm"),
                cancelButtonText: ChatTexts.t("common.cancel"),
                isDestructive: true,
                disableAllButtonsWhileLoading: true
            }).then(function (answer) { if (root.list === list) list.answerLogout(answer === true) })
        }
        function onMessage(key, failure) {
            if (failure)
                Snackbars.showError(ChatTexts.t(key))
            else
                Snackbars.showSuccess(ChatTexts.t(key))
        }
    }
}
